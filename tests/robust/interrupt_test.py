#!/usr/bin/env python3
"""SIGINT and SIGTERM in the middle of offline rendering: the program stops what it started
(ffmpeg too), removes what it wrote, and ends by the signal.

Nothing here depends on timing. The program's standard error is a pipe that is full before it
starts, so its first progress line blocks it in the middle of the work; the signal is sent while
it waits there, and only then is the pipe drained."""
import fcntl
import os
import signal
import subprocess
import sys
import tempfile
import time

BIN = os.path.abspath(sys.argv[1])
failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name} {detail}".strip())
        print(f"FAIL: {name} {detail}", file=sys.stderr)


def full_pipe():
    """A pipe whose buffer is already full: the first write into it blocks."""
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
    os.set_blocking(write_end, False)
    filler = 0
    try:
        while True:
            filler += os.write(write_end, b"\n" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    return read_end, write_end, filler


def wait_for(condition, proc):
    """Polls until `condition` holds; fails the case if the program ends first."""
    while not condition():
        if proc.poll() is not None:
            return False
        time.sleep(0.02)
    return True


def interrupt(name, args, sig, started, env=None, cwd=None):
    """Runs the program, waits until `started()` shows it mid-work, sends `sig`, and returns
    (exit status, standard error without progress lines)."""
    read_end, write_end, filler = full_pipe()
    proc = subprocess.Popen([BIN] + args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=write_end, env=env, cwd=cwd)
    os.close(write_end)
    mid_work = wait_for(started, proc)
    check(f"{name}: reached the middle of the work", mid_work)
    proc.send_signal(sig)
    data = b""
    while chunk := os.read(read_end, 65536):
        data += chunk
    os.close(read_end)
    status = proc.wait()
    text = data[filler:].decode(errors="replace")
    lines = [l for l in text.splitlines() if l and "%" not in l.split(" ")[0]]
    return status, lines


def files_under(path):
    found = []
    for root, dirs, files in os.walk(path):
        found += [os.path.relpath(os.path.join(root, f), path) for f in files + dirs]
    return sorted(found)


def exists_with_prefix(directory, prefix):
    return lambda: any(f.startswith(prefix) for f in os.listdir(directory))


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def fake_ffmpeg(bin_dir, pid_file, real):
    """An ffmpeg that records its process id, then either becomes the real one or swallows the
    frames while ignoring SIGTERM (so only a firm stop ends it)."""
    os.makedirs(bin_dir, exist_ok=True)
    body = f'exec "{real}" "$@"' if real else "trap '' TERM INT\nexec cat >/dev/null"
    path = os.path.join(bin_dir, "ffmpeg")
    write_file(path, f'#!/bin/sh\necho $$ >"{pid_file}"\n{body}\n'.encode())
    os.chmod(path, 0o755)


def process_gone(pid_file):
    try:
        os.kill(int(read_file(pid_file)), 0)
    except ProcessLookupError:
        return True
    return False


def main():
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    env.pop("DISPLAY", None)
    real_ffmpeg = None
    for d in os.environ.get("PATH", "").split(":"):
        if d and os.access(os.path.join(d, "ffmpeg"), os.X_OK):
            real_ffmpeg = os.path.join(d, "ffmpeg")
            break

    with tempfile.TemporaryDirectory() as work:
        # (name, signal, arguments, what shows it started, files that must remain after,
        #  files to make first)
        cases = [
            ("capture into a new directory", signal.SIGINT,
             ["--capture", "cap", "--to", "0.5"], ("cap", "frame_"), [], {}),
            ("capture into a directory of the user's", signal.SIGTERM,
             ["--capture", "mine", "--to", "0.5"], ("mine", "frame_"),
             ["mine", "mine/notes.txt"], {"mine/notes.txt": b"keep me"}),
            ("wav", signal.SIGTERM, ["--wav", "s.wav"], (".", "s.wav.partial-"), [], {}),
            ("wav over an earlier one", signal.SIGINT, ["--wav", "old.wav"],
             (".", "old.wav.partial-"), ["old.wav"], {"old.wav": b"earlier soundtrack"}),
        ]
        for name, sig, args, (where, prefix), remain, before in cases:
            case_dir = os.path.join(work, name.replace(" ", "_").replace("'", ""))
            os.makedirs(case_dir)
            for path, data in before.items():
                os.makedirs(os.path.dirname(os.path.join(case_dir, path)), exist_ok=True)
                write_file(os.path.join(case_dir, path), data)
            watch = os.path.join(case_dir, where)
            started = lambda: os.path.isdir(watch) and exists_with_prefix(watch, prefix)()
            status, lines = interrupt(name, args, sig, started, env, case_dir)
            check(f"{name}: ends by {sig.name}", status == -sig, f"(status {status})")
            check(f"{name}: one message", len(lines) == 1 and f"interrupted by {sig.name}" in lines[0],
                  repr(lines))
            check(f"{name}: only what was there before remains", files_under(case_dir) == sorted(remain),
                  repr(files_under(case_dir)))
            for path, data in before.items():
                check(f"{name}: {path} unchanged", read_file(os.path.join(case_dir, path)) == data)

        # Video: ffmpeg is stopped, whether it is the real one or one that ignores SIGTERM.
        for real in [None, real_ffmpeg] if real_ffmpeg else [None]:
            name = "video with " + ("the real ffmpeg" if real else "an ffmpeg that ignores SIGTERM")
            case_dir = os.path.join(work, "video_real" if real else "video_fake")
            bin_dir, pid_file = os.path.join(work, "bin_" + os.path.basename(case_dir)), None
            os.makedirs(case_dir)
            pid_file = os.path.join(bin_dir, "pid")
            fake_ffmpeg(bin_dir, pid_file, real)
            video_env = dict(env, PATH=bin_dir + ":" + env.get("PATH", ""))
            status, lines = interrupt(name, ["--capture", "v.mp4", "--to", "0.5"], signal.SIGTERM,
                                      lambda: os.path.exists(pid_file), video_env, case_dir)
            check(f"{name}: ends by SIGTERM", status == -signal.SIGTERM, f"(status {status})")
            check(f"{name}: one message", len(lines) == 1 and "interrupted" in lines[0], repr(lines))
            check(f"{name}: nothing left", files_under(case_dir) == [], repr(files_under(case_dir)))
            check(f"{name}: ffmpeg stopped", process_gone(pid_file))

    print(f"interrupt: {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
