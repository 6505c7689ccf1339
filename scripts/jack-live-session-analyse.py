#!/usr/bin/env python3
"""The figures of a recording of scripts/jack-live-session: raw 32-bit float
samples, four channels (zephra's left and right, the reference that hears
the drone alone, the reference placed as zephra's MIDI client is), at a rate.

    jack-live-session-analyse.py session.f32 48000

Per channel: the level (RMS) of each second, the seconds far below the
channel's own median level, the share of samples that are exactly 0, the
longest run of identical samples and the peaks. A fault of zephra's shows in
its channels only; a fault of the server or the recording in the references
too. Then the drone's notes (one every 10 s): which of them each reference
and zephra played. A reference played a note when it sounds in the note's
first two seconds; zephra, when its sound there follows the drone's own sound
(the average of its drone notes, the sources' notes averaging out).
"""
import sys

try:
    import numpy as np
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    import numpy as np

NAMES = ["zephra left", "zephra right", "reference", "placed reference"]
CHANNELS = len(NAMES)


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
    frames = len(data) // CHANNELS
    data = data[: frames * CHANNELS].reshape(frames, CHANNELS)
    seconds = frames // rate
    print(f"{frames} frames, {frames / rate:.1f} s at {rate} Hz")
    if seconds == 0:
        return 1
    whole = data[: seconds * rate].reshape(seconds, rate, CHANNELS)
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
    missed = drone_notes(data, rate)
    return 1 if missed or [s for s in bad if s not in both] else 0


def onsets(channel, rate):
    """Where a reference starts sounding after at least 50 ms of exact silence."""
    silent = channel == 0.0
    changes = np.flatnonzero(np.diff(silent.astype(np.int8)) == -1) + 1
    gap = int(0.05 * rate)
    return [int(i) for i in changes if i >= gap and silent[i - gap:i].all()]


def drone_slots(data, rate, period):
    """The starts of the drone's notes: the references' onsets, one a period,
    with the places of notes both references missed filled in."""
    found = sorted(onsets(data[:, 2], rate) + onsets(data[:, 3], rate))
    slots = []
    for i in found:
        if not slots or i - slots[-1] > period // 2:
            slots.append(i)
    filled = []
    for a, b in zip(slots, slots[1:] + [None]):
        filled.append(a)
        if b is not None:
            count = round((b - a) / period)
            filled += [a + (b - a) * k // count for k in range(1, count)]
    return filled


def drone_notes(data, rate):
    """Prints which drone notes each player played; answers how many of the
    notes the reference played zephra missed."""
    period = 10 * rate
    window = 2 * rate
    lead = int(0.05 * rate)
    slots = [s for s in drone_slots(data, rate, period) if s >= lead and s + window + lead <= len(data)]
    if len(slots) < 3:
        print(f"drone notes: {len(slots)} found, too few to tell")
        return 0
    played = {}
    for c in (2, 3):
        levels = np.array([np.sqrt(np.mean(data[s:s + window, c].astype(np.float64) ** 2)) for s in slots])
        played[c] = levels > 0.25 * np.median(levels)
    zephra = data[:, 0].astype(np.float64) + data[:, 1]
    segments = np.array([zephra[s - lead:s + window + lead] for s in slots])
    # The drone's own sound, found again with each note's lag (zephra's start
    # moves with the cycle its MIDI client reads the note-on in).
    size = 1 << int(np.ceil(np.log2(len(segments[0]) + window)))
    lags = [lead] * len(slots)
    for _ in range(3):
        template = np.median([segment[lag:lag + window] for segment, lag in zip(segments, lags)], axis=0)
        spectrum = np.conj(np.fft.rfft(template, size))
        match = []
        for i, segment in enumerate(segments):
            correlation = np.fft.irfft(np.fft.rfft(segment, size) * spectrum, size)[: 2 * lead + 1]
            lags[i] = int(np.argmax(correlation))
            piece = segment[lags[i]:lags[i] + window]
            energy = np.sqrt(np.dot(piece, piece) * np.dot(template, template))
            match.append(correlation[lags[i]] / energy if energy > 0 else 0.0)
    match = np.array(match)
    played[0] = match > 0.5 * np.median(match)
    names = {0: "zephra", 2: "reference", 3: "placed reference"}
    print(f"drone notes: {len(slots)}; played by " + ", ".join(f"{names[c]} {int(np.sum(played[c]))}" for c in (0, 2, 3))
          + f" (zephra's match with its drone sound: median {np.median(match):.2f})")
    lowest = np.argsort(match)[:6]
    print("  zephra's lowest matches: " + ", ".join(f"{match[i]:.2f} at {slots[i] / rate:.1f} s" for i in sorted(lowest, key=lambda i: match[i])))
    for c in (0, 2, 3):
        gone = [f"{slots[i] / rate:.1f}" for i in range(len(slots)) if not played[c][i]]
        print(f"  not played by {names[c]}: {len(gone)}" + (f", at {', '.join(gone)} s" if gone else ""))
    both = int(np.sum(played[2] & ~played[0]))
    placed = int(np.sum(played[2] & ~played[0] & ~played[3]))
    print(f"  the reference played and zephra did not: {both}; of them, the placed reference did not either: {placed}")
    return both


if __name__ == "__main__":
    sys.exit(main())
