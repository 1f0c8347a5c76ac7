#!/usr/bin/env python3
"""blink's own .vscode/ configuration, run without an editor: in a copy of examples/blink
outside the tree, its build task (the debug build), its pre-launch task (the board with
its gdb server), and through gdb's MI interface what the cppdbg launch makes gdb do:
connect to the port, break at main (stopAtEntry), continue, then a breakpoint in the
timer's handler, continue to it, and read a variable there.

Usage: vscode_mi_test.py REPOSITORY S3CEV40_SIM"""
import json
import os
import queue
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

REPOSITORY, SIM = (os.path.realpath(a) for a in sys.argv[1:3])
TIMEOUT = 60


def fail(message):
    print(f"vscode_mi_test: {message}", file=sys.stderr)
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def lines_of(stream):
    """A queue that receives the stream's lines as they come."""
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line) for line in stream], daemon=True).start()
    return lines


def wait_line(lines, pattern, what):
    deadline = time.monotonic() + TIMEOUT
    seen = []
    while time.monotonic() < deadline:
        try:
            line = lines.get(timeout=deadline - time.monotonic())
        except queue.Empty:
            break
        seen.append(line)
        if re.search(pattern, line):
            return line
        if line.startswith("^error"):
            break
    fail(f"{what}: no line matching {pattern!r} in:\n{''.join(seen)}")


def main():
    work = tempfile.mkdtemp()
    try:
        run(work)
    finally:
        shutil.rmtree(work)


def resolved(text, folder, port):
    """A task's word with the editor's variables put in: the copy as the workspace, the
    simulator under test for the repository's, and the test's own port for the fixed one."""
    text = text.replace("${env:S3CEV40}/build/s3cev40-sim", SIM).replace("${env:S3CEV40}", REPOSITORY)
    return text.replace("${workspaceFolder}", folder).replace(str(CONFIGURED_PORT), str(port))


def run(work):
    global CONFIGURED_PORT
    folder = os.path.join(work, "blink")
    shutil.copytree(os.path.join(REPOSITORY, "examples", "blink"), folder, ignore=shutil.ignore_patterns("build*"))
    with open(os.path.join(folder, ".vscode", "launch.json")) as f:
        launch = json.load(f)["configurations"][0]
    with open(os.path.join(folder, ".vscode", "tasks.json")) as f:
        tasks = {task["label"]: task for task in json.load(f)["tasks"]}
    if (launch["type"], launch["MIMode"], launch["miDebuggerPath"], launch["stopAtEntry"]) != (
            "cppdbg", "gdb", "gdb-multiarch", True):
        fail(f"not a cppdbg launch with gdb-multiarch stopping at entry: {launch}")
    CONFIGURED_PORT = int(launch["miDebuggerServerAddress"].rsplit(":", 1)[1])
    board = tasks[launch["preLaunchTask"]]
    if board["args"][board["args"].index("--gdb") + 1] != str(CONFIGURED_PORT):
        fail(f"the board's --gdb port is not the launch's {CONFIGURED_PORT}: {board['args']}")
    build = tasks[board["dependsOn"]]
    port = free_port()

    env = dict(os.environ, S3CEV40=REPOSITORY)
    for name in ("CFLAGS", "CXXFLAGS", "ASMFLAGS", "LDFLAGS"):
        env.pop(name, None)  # a sanitizer build's host flags are not the cross compiler's
    subprocess.run(resolved(build["command"], folder, port), shell=True, cwd=folder, env=env, check=True,
                   stdout=subprocess.DEVNULL)
    program = resolved(launch["program"], folder, port)
    command = [resolved(word, folder, port) for word in [board["command"]] + board["args"]]
    if "--headless" not in command:
        command.insert(1, "--headless")  # no display here; the window is the only difference
    sim = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True)
    try:
        wait_line(lines_of(sim.stderr), board["problemMatcher"]["background"]["endsPattern"], "the board")
        debug(program, port)
    finally:
        sim.kill()
        sim.wait()


def debug(program, port):
    gdb = subprocess.Popen(["gdb-multiarch", "--interpreter=mi", "-nx", program], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    out = lines_of(gdb.stdout)
    try:
        def send(command, pattern):
            gdb.stdin.write(command + "\n")
            gdb.stdin.flush()
            return wait_line(out, pattern, command)
        wait_line(out, r"^\(gdb\)", "gdb's start")
        send(f"-target-select remote 127.0.0.1:{port}", r"^\^connected")
        send("-break-insert main", r'^\^done,bkpt=.*func="main')
        send("-exec-continue", r'^\*stopped,reason="breakpoint-hit".*func="main"')
        send("-break-insert timer0_isr", r'^\^done,bkpt=.*func="timer0_isr')
        send("-exec-continue", r'^\*stopped,reason="breakpoint-hit".*func="timer0_isr"')
        # LEDS, the pins the handler toggles: blink.cpp's (1u << 9) | (1u << 10).
        value = send("-data-evaluate-expression LEDS", r"^\^(done|error)")
        if value.strip() != '^done,value="1536"':
            fail(f"LEDS in the handler reads {value.strip()}")
        send("-gdb-exit", r"^\^exit")
    finally:
        gdb.kill()
        gdb.wait()
    print("vscode_mi_test: built, started, stopped at main and in timer0_isr, read LEDS")


if __name__ == "__main__":
    main()
