#!/usr/bin/env python3
"""The figures of a recording of scripts/jack-live-session: raw 32-bit float
samples, three channels (zephra's left and right, the reference), at a rate.

    jack-live-session-analyse.py session.f32 48000

Per channel: the level (RMS) of each second, the seconds far below the
channel's own median level, the share of samples that are exactly 0, the
longest run of identical samples and the peaks. A fault of zephra's shows in
its channels only; a fault of the server or the recording in the reference too.
"""
import sys

try:
    import numpy as np
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    import numpy as np

NAMES = ["zephra left", "zephra right", "reference"]


def longest_run(samples):
    """Length and start of the longest run of identical samples."""
    if len(samples) == 0:
        return 0, 0
    changes = np.flatnonzero(np.diff(samples) != 0) + 1
    edges = np.concatenate(([0], changes, [len(samples)]))
    lengths = np.diff(edges)
    i = int(np.argmax(lengths))
    return int(lengths[i]), int(edges[i])


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    rate = int(sys.argv[2])
    data = np.fromfile(sys.argv[1], dtype=np.float32)
    frames = len(data) // 3
    data = data[: frames * 3].reshape(frames, 3)
    seconds = frames // rate
    print(f"{frames} frames, {frames / rate:.1f} s at {rate} Hz")
    if seconds == 0:
        return 1
    whole = data[: seconds * rate].reshape(seconds, rate, 3)
    rms = np.sqrt(np.mean(whole.astype(np.float64) ** 2, axis=1))
    zeros = np.mean(whole == 0.0, axis=1)
    peaks = np.max(np.abs(whole), axis=1)
    faulty = {}
    for c, name in enumerate(NAMES):
        level = np.median(rms[:, c])
        # The first seconds may still be starting.
        low = [s for s in range(2, seconds) if rms[s, c] < 0.25 * level]
        run, at = longest_run(data[:, c])
        mostly_zero = [s for s in range(seconds) if zeros[s, c] > 0.5]
        print(f"{name}: median level {level:.4f} (min {rms[2:, c].min():.4f} at {2 + int(np.argmin(rms[2:, c]))} s, "
              f"max {rms[:, c].max():.4f}); peak {peaks[:, c].max():.4f}; samples at full scale (>= 0.999): "
              f"{int(np.sum(np.abs(data[:, c]) >= 0.999))}; NaN {int(np.sum(np.isnan(data[:, c])))}")
        print(f"  longest run of identical samples: {run} frames ({run / rate:.3f} s) from {at / rate:.3f} s")
        print(f"  seconds below a quarter of the median level: {len(low)}"
              + (f", first at {low[0]} s: {low[:12]}" if low else ""))
        print(f"  seconds with more than half their samples exactly 0: {len(mostly_zero)}"
              + (f", first at {mostly_zero[0]} s" if mostly_zero else ""))
        faulty[c] = low
    # A recording that broke (the recorder lost part of a sample) holds
    # full-scale values on every channel from then on, the reference's too.
    broken = np.flatnonzero(np.abs(data[:, 2]) >= 0.999)
    if len(broken):
        print(f"the reference reaches full scale from {broken[0] / rate:.3f} s: the recording itself broke there")
    bad = sorted(set(faulty[0]) | set(faulty[1]))
    both = [s for s in bad if s in faulty[2]]
    print(f"zephra's seconds off the level: {len(bad)}; of them, the reference's too: {len(both)}")
    return 1 if [s for s in bad if s not in both] else 0


if __name__ == "__main__":
    sys.exit(main())
