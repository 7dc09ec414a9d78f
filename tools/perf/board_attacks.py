#!/usr/bin/env python3
"""The attacks of an open internet on a real pikotama-board, on the loopback
only, each bounded in count and time; prints the figures docs/board.md keeps.

    tools/perf/board_attacks.py [BUILD_DIR] [--quick]

- slow and idle connections: 1,000 from 16 addresses of 127.0.0.0/8 (half
  silent, half sending a header line every 3 s), and one normal client's
  read p99 meanwhile;
- bombs: a chunked body of 256 MiB, a million header fields, a header line
  of 256 MiB, each on a connection of its own: the board's RSS before and
  after, and how much it read before it answered;
- a costly game (58 bytes claiming an hour on the title): its refusal time;
- every verifier playing the longest game it can be made to play, and a
  normal client's read p99 meanwhile;
- games verified a second with 1, 2, 4, 8 and 14 verifiers (board_load).

Nothing here is a test: the figures depend on the machine and its load.
"""
import json
import os
import resource
import selectors
import socket
import subprocess
import sys
import tempfile
import threading
import time
import http.client

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = next((a for a in sys.argv[1:] if not a.startswith('--')), os.path.join(ROOT, 'build'))
QUICK = '--quick' in sys.argv
BOARD = os.path.join(BUILD, 'bin', 'pikotama-board')
FRAME_MS = 14
TITLE_FRAMES = 5 * 60 * 1000 // FRAME_MS
HOUR_FRAMES = 60 * 60 * 1000 // FRAME_MS


class Board:
    """A fresh board on 127.0.0.1 with a database of its own."""

    def __init__(self, *args):
        self.dir = tempfile.mkdtemp(prefix='board-attacks.')
        self.proc = subprocess.Popen(
            [BOARD, '--database', f'sqlite:{self.dir}/board.db', '--port', '0', '--game-dir',
             os.path.join(BUILD, 'bin'), *args],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        self.port = int(line.rstrip().rstrip('/').rsplit(':', 1)[1])

    def memory(self):
        """VmRSS and VmHWM (the peak) in MB."""
        fields = {}
        with open(f'/proc/{self.proc.pid}/status') as status:
            for line in status:
                key, _, value = line.partition(':')
                if key in ('VmRSS', 'VmHWM'):
                    fields[key] = int(value.split()[0]) / 1024
        return fields['VmRSS'], fields['VmHWM']

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=60)
        subprocess.run(['rm', '-rf', self.dir], check=False)


def percentile(values, p):
    if not values:
        return float('nan')
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


def reads_while(port, seconds, path='/api/v1/board'):
    """One keep-alive client reading for `seconds`: (count, failures, p50, p99, max) in ms."""
    times, failures = [], 0
    end = time.monotonic() + seconds
    conn = None
    while time.monotonic() < end:
        start = time.monotonic()
        try:
            if conn is None:
                conn = http.client.HTTPConnection('127.0.0.1', port, timeout=30)
            conn.request('GET', path)
            res = conn.getresponse()
            res.read()
            if res.status != 200:
                failures += 1
        except (OSError, http.client.HTTPException):
            failures += 1
            conn = None
        times.append((time.monotonic() - start) * 1000)
    return len(times), failures, percentile(times, 50), percentile(times, 99), max(times, default=0)


def connect(port, source):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source, 0))
    s.settimeout(5)
    s.connect(('127.0.0.1', port))
    return s


def slow_and_idle(connections=1000, seconds=12):
    board = Board()
    try:
        sources = [f'127.0.0.{i}' for i in range(2, 18)]
        held, slow = [], []
        for i in range(connections):
            s = connect(board.port, sources[i % len(sources)])
            s.setblocking(False)
            held.append(s)
            if i % 2:
                s.send(b'GET /api/v1/board HTTP/1.1\r\n')
                slow.append(s)
        stop = threading.Event()

        def dribble():
            while not stop.wait(3):
                for s in slow:
                    try:
                        s.send(b'X-Slow: 1\r\n')
                    except OSError:
                        pass

        sender = threading.Thread(target=dribble)
        sender.start()
        time.sleep(0.5)
        rss_held, _ = board.memory()
        count, failures, p50, p99, worst = reads_while(board.port, seconds)
        stop.set()
        sender.join()
        # Which of them did the board close at its deadlines?
        closed = 0
        sel = selectors.DefaultSelector()
        for s in held:
            sel.register(s, selectors.EVENT_READ)
        for key, _ in sel.select(timeout=1):
            try:
                if key.fileobj.recv(1) == b'':
                    closed += 1
            except OSError:
                closed += 1
        for s in held:
            s.close()
        print(f'slow and idle: {connections} connections from {len(sources)} addresses held '
              f'(RSS {rss_held:.0f} MB with them); a reader meanwhile: {count} reads in {seconds} s, '
              f'{failures} failed, p50 {p50:.1f} ms, p99 {p99:.1f} ms, max {worst:.1f} ms; '
              f'{closed} closed by the board by the end (request 10 s, idle 5 s)')
    finally:
        board.stop()


def bomb(board, name, head, piece, total):
    """Sends `head` then `piece` until `total` bytes or the board closes; RSS before and after."""
    before, _ = board.memory()
    s = connect(board.port, '127.0.0.1')
    s.settimeout(10)
    sent, status = 0, ''
    start = time.monotonic()
    try:
        s.sendall(head)
        while sent < total:
            s.sendall(piece)
            sent += len(piece)
    except OSError:
        pass
    try:
        answer = s.recv(200)
        status = answer.split(b' ')[1].decode() if answer.startswith(b'HTTP/') else 'closed'
    except OSError:
        status = 'closed'
    s.close()
    after, peak = board.memory()
    print(f'{name}: answered {status} after {sent / 2**20:.1f} MiB sent '
          f'({(time.monotonic() - start) * 1000:.0f} ms); RSS {before:.1f} -> {after:.1f} MB '
          f'(+{after - before:.1f}), peak so far {peak:.1f} MB')


def bombs():
    board = Board()
    try:
        size = 32 << 20 if QUICK else 256 << 20
        bomb(board, 'chunked body of 256 MiB',
             b'POST /api/v1/games HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n',
             b'10000\r\n' + b'x' * 0x10000 + b'\r\n', size)
        bomb(board, 'a million header fields', b'GET /healthz HTTP/1.1\r\nHost: x\r\n',
             b'X-A: b\r\n' * 8192, 1_000_000 * 8)
        bomb(board, 'a header line of 256 MiB', b'GET /healthz HTTP/1.1\r\nHost: x\r\nX-Long: ',
             b'v' * 0x10000, size)
    finally:
        board.stop()


def post_game(port, replay, name='attack'):
    conn = http.client.HTTPConnection('127.0.0.1', port, timeout=120)
    body = json.dumps({'name': name, 'replay': replay})
    conn.request('POST', '/api/v1/games', body, {'Content-Type': 'application/json'})
    res = conn.getresponse()
    res.read()
    conn.close()
    return res.status


def costly_game():
    board = Board('--rate', '1000000', '--burst', '1000000')
    try:
        times, statuses = [], set()
        for seed in range(1, 201):
            replay = f'pikotama-replay 1\nseed {seed}\nbest 0\nscore 0\nframes {HOUR_FRAMES}\nend\n'
            start = time.monotonic()
            statuses.add(post_game(board.port, replay))
            times.append((time.monotonic() - start) * 1000)
        print(f'a game claiming an hour on the title ({len(replay)} bytes): answered {sorted(statuses)}, '
              f'p50 {percentile(times, 50):.2f} ms, p99 {percentile(times, 99):.2f} ms, max {max(times):.2f} ms')
    finally:
        board.stop()


def verifiers_busy(seconds=10):
    verifiers = os.cpu_count()
    board = Board('--rate', '1000000', '--burst', '1000000', '--frames-per-minute', '1000000000000')
    try:
        # The longest game a verifier can be made to play without playing
        # well: the title as long as the board takes it, then Space, then a
        # game that ends by itself, claiming more than it plays.
        stop = threading.Event()
        statuses = {}
        lock = threading.Lock()

        def attacker(n):
            seed = n * 100000
            while not stop.is_set():
                seed += 1
                replay = (f'pikotama-replay 1\nseed {seed}\nbest 0\nscore 0\nframes {HOUR_FRAMES}\n'
                          f'{TITLE_FRAMES} s\nend\n')
                try:
                    status = post_game(board.port, replay)
                except OSError:
                    status = 'error'
                with lock:
                    statuses[status] = statuses.get(status, 0) + 1
                if status == 503:
                    time.sleep(0.05)

        threads = [threading.Thread(target=attacker, args=(n,)) for n in range(3 * verifiers)]
        for t in threads:
            t.start()
        time.sleep(1)
        count, failures, p50, p99, worst = reads_while(board.port, seconds)
        stop.set()
        for t in threads:
            t.join()
        print(f'{verifiers} verifiers playing {TITLE_FRAMES}-frame titles, {3 * verifiers} senders: answers '
              f'{dict(sorted(statuses.items(), key=str))}; a reader meanwhile: {count} reads, {failures} failed, '
              f'p50 {p50:.1f} ms, p99 {p99:.1f} ms, max {worst:.1f} ms')
    finally:
        board.stop()


def throughput():
    load = os.path.join(BUILD, 'bin', 'board_load')
    for verifiers in ([1, 4] if QUICK else [1, 2, 4, 8, 14]):
        games = min(600, 120 * verifiers)
        board = Board('--rate', '1000000', '--burst', '1000000', '--frames-per-minute', '1000000000000',
                      '--verifiers', str(verifiers), '--queue',
                      str(4 * verifiers))
        try:
            out = subprocess.run([load, str(board.port), str(games), str(2 * verifiers + 2), os.path.join(BUILD, 'bin')],
                                 capture_output=True, text=True, timeout=600).stdout.strip()
            print(f'{verifiers} verifiers: {out}')
        finally:
            board.stop()


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    subprocess.run(['cmake', '--build', BUILD, '--target', 'pikotama-board', 'board_load'], check=True,
                   stdout=subprocess.DEVNULL)
    print(f'cores: {os.cpu_count()}, load average before: {os.getloadavg()[0]:.1f}')
    slow_and_idle()
    bombs()
    costly_game()
    verifiers_busy()
    throughput()
    print(f'load average after: {os.getloadavg()[0]:.1f}')


if __name__ == '__main__':
    main()
