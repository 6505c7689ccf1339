#!/usr/bin/env python3
"""The figures of a recording of scripts/jack-live-session: raw 32-bit float
samples, four channels (zephra's left and right, the reference that hears
the drone alone, the reference placed as zephra's MIDI client is), at a rate.

    jack-live-session-analyse.py session.f32 48000

Per channel: the level (RMS) of each second, the seconds far below the
channel's own median level, the share of samples that are exactly 0, the
longest run of identical samples and the peaks. A fault of zephra's shows in
its channels only; a fault of the server or the recording in the references
too. Then the drone's notes as each reference played them, and which of them
zephra played, that is, in which the drone's pitch sounds through most of the
note.
"""
import sys

try:
    import numpy as np
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    import numpy as np

NAMES = ["zephra left", "zephra right", "reference", "placed reference"]
CHANNELS = len(NAMES)
# Around key 48's pitch (130.8 Hz) with the demo voice's vibrato of a third of
# a semitone, clear of keys 47 and 49 with theirs: no source plays key 48.
DRONE_BAND = (126.5, 135.5)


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
        print("usage: " + next(line.strip() for line in __doc__.splitlines() if ".py " in line), file=sys.stderr)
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


def sounding(channel, rate):
    """The runs of a reference's sound, a second or longer: where more than
    half of each 20 ms is not exactly 0."""
    width = rate // 50
    on = np.convolve((channel != 0.0).astype(np.float32), np.ones(width) / width, "same") > 0.5
    edges = np.flatnonzero(np.diff(on.astype(np.int8))) + 1
    edges = np.concatenate(([0] if on[0] else [], edges, [len(on)] if on[-1] else [])).astype(int)
    return [(a, b) for a, b in zip(edges[::2], edges[1::2]) if b - a >= rate]


def drone_level(signal, start, end, rate):
    """How much of the drone's pitch the quieter quarter of a stretch's
    quarter seconds holds."""
    step = rate // 4
    bins = np.fft.rfftfreq(step, 1 / rate)
    band = (bins >= DRONE_BAND[0]) & (bins <= DRONE_BAND[1])
    starts = range(start + step, end - step - rate // 10 + 1, step)
    if not starts:
        starts = [start]
    pieces = np.array([signal[i:i + step] for i in starts], dtype=np.float64)
    power = np.sum(np.abs(np.fft.rfft(pieces * np.hanning(step), axis=1))[:, band] ** 2, axis=1)
    return float(np.sqrt(np.percentile(power, 25)))


def drone_notes(data, rate):
    """Prints, for each reference's drone notes, which of them zephra played;
    answers how many of the notes the reference played zephra did not."""
    zephra = data[:, 0].astype(np.float64) + data[:, 1]
    # A drone client the server runs late runs twice a cycle, so its notes
    # come faster in the recording than every 10 s: the notes are taken where
    # the references sound. A run holding two notes (a note-off lost) counts once.
    notes = {2: sounding(data[:, 2], rate), 3: sounding(data[:, 3], rate)}
    if len(notes[2]) < 3:
        print(f"drone notes: the reference sounds {len(notes[2])} times, too few to tell")
        return 0
    levels = {c: np.array([drone_level(zephra, a, b, rate) for a, b in notes[c]]) for c in notes}
    typical = np.median(np.concatenate(list(levels.values())))
    missed = {}
    names = {2: "reference", 3: "placed reference"}
    for c, other in ((2, 3), (3, 2)):
        name = names[c]
        held = levels[c] / max(typical, 1e-12)
        gone = [i for i in range(len(held)) if held[i] < 0.2]
        missed[c] = gone
        print(f"drone notes the {name} played: {len(held)}; zephra played {len(held) - len(gone)} of them"
              + (f", not those at {', '.join(f'{notes[c][i][0] / rate:.1f}' for i in gone)} s" if gone else ""))
        if gone:
            own = np.median([drone_level(data[:, other], a, b, rate) for a, b in notes[other]])
            silent = [i for i in gone if drone_level(data[:, other], *notes[c][i], rate) < 0.2 * own]
            print(f"  of those, the {names[other]} did not play {len(silent)} either")
        quiet = sorted(range(len(held)), key=lambda i: held[i])[:4]
        print("  zephra's drone level in the quietest of them (1 = its median): "
              + ", ".join(f"{held[i]:.2f} at {notes[c][i][0] / rate:.1f} s" for i in quiet))
    return len(missed[2])

if __name__ == "__main__":
    sys.exit(main())
