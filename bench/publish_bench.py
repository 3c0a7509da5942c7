#!/usr/bin/python3
"""Publishing throughput and memory of parone-deploy-cli against curl -T.

Starts the local distribution server, then in several rounds publishes a
256 MiB file with `parone-deploy-cli publish` and uploads the same file with
`curl -T` to the same server, and prints both throughputs (of the medians)
and their ratio. `curl -T` stores over the old file in place; the tool
stores under a temporary name and renames it over the old one, which costs
the server time of its own on some file systems (ext4 frees the old file's
blocks in the rename: about 0.1 s for 256 MiB here), so the same upload by
curl with that rename (-Q) is timed too. The work folder (the
file and the server's home) lies under TMPDIR.
Then what hashing the file with SHA-256 alone takes (the tool hashes every
byte it sends), and the tool's peak resident memory (GNU time) for a 16 MiB
and a 256 MiB file. Run after building:  /usr/bin/python3 bench/publish_bench.py [ROUNDS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLI = os.path.join(ROOT, "build", "bin", "parone-deploy-cli")
SHA256_SPEED = os.path.join(ROOT, "build", "bench", "sha256_speed")
UPLOAD_DIR_URL = "public_html/download/%C0%DA%B5%BF%BE%F7%B5%A5%C0%CC%C6%AE_v1"
MIB = 1024 * 1024
# The local server's account password, which the tool takes from the
# environment (it has none built in).
DEMO_PASSWORD = "Demo#Only-Server1"
# As it stands in an ftp:// URL.
DEMO_PASSWORD_URL = urllib.parse.quote(DEMO_PASSWORD, safe="")


def start_server(home):
    proc = subprocess.Popen(
        ["/usr/bin/python3", os.path.join(ROOT, "tools", "dist_server.py"),
         "--home", home, "--exit-on-stdin-eof"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline().split()
    ports = dict(part.split("=") for part in line[1:])
    return proc, int(ports["ftp"]), int(ports["http"])


def make_file(path, size):
    with open(path, "wb") as f:
        chunk = os.urandom(MIB)
        for _ in range(size // MIB):
            f.write(chunk)


def make_program(sample, path, size):
    """The sample program (build 33) grown to `size` bytes by data after its
    end, as an installer carries its payload."""
    shutil.copyfile(sample, path)
    chunk = os.urandom(MIB)
    with open(path, "ab") as f:
        left = size - os.path.getsize(path)
        while left > 0:
            f.write(chunk[:min(left, MIB)])
            left -= MIB


def timed(cmd, env):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def compare(rounds, size, tool_name, tool, peers, env):
    """Runs the tool and then each peer, round after round, and prints the
    throughput of each median and the tool's ratio to each peer."""
    tool_times = []
    peer_times = {name: [] for name in peers}
    for _ in range(rounds):
        tool_times.append(timed(tool, env))
        for name, command in peers.items():
            peer_times[name].append(timed(command, env))
    width = max(len(name) for name in [tool_name, *peers]) + 2

    def line(name, times):
        return (f"  {name:{width}s} {size / statistics.median(times) / MIB:8.1f} MiB/s median  (runs: "
                + ", ".join(f"{t:.2f}s" for t in times) + ")")

    print(line(tool_name, tool_times))
    for name, times in peer_times.items():
        print(line(name, times))
    for name, times in peer_times.items():
        print(f"  throughput ratio tool / {name}: "
              f"{statistics.median(times) / statistics.median(tool_times):.2f} (medians)")


def peak_kib(cmd, env):
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, env=env, check=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(out.stderr.strip().splitlines()[-1])


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    work = tempfile.mkdtemp(prefix="parone_bench_")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
               PARONE_DEPLOY_FTP_PASSWORD=DEMO_PASSWORD)
    server, ftp, http = start_server(os.path.join(work, "home"))
    try:
        big = os.path.join(work, "big.bin")
        small = os.path.join(work, "small.bin")
        make_file(big, 256 * MIB)
        make_file(small, 16 * MIB)
        # The test files carry no version resource. The publish includes its
        # SHA-256 and the read-back over HTTP, as every publish does.
        publish = [CLI, "publish", "--passive", "--allow-no-version",
                   "--server", f"127.0.0.1:{ftp}:{http}"]
        folder = f"ftp://sdc1:{DEMO_PASSWORD_URL}@127.0.0.1:{ftp}/{UPLOAD_DIR_URL}/"
        peers = {
            "curl -T": ["curl", "-s", "-S", "--ftp-pasv", "-T", big, folder + "curl.bin"],
            "curl -T, then rename over": [
                "curl", "-s", "-S", "--ftp-pasv", "-T", big, folder + "curl.part",
                # After the upload, in the folder curl went into for it.
                "-Q", "-RNFR curl.part", "-Q", "-RNTO renamed.bin"],
        }
        print(f"256 MiB, {rounds} rounds, work folder in {os.path.dirname(work)}:")
        compare(rounds, 256 * MIB, "parone-deploy-cli publish", publish + [big], peers, env)
        # What SHA-256 of the same bytes costs by itself on this machine: the
        # tool hashes what it sends on a second thread, which hides only where
        # a processor is free while the upload runs.
        print("  the tool's SHA-256 alone:", subprocess.run(
            [SHA256_SPEED], check=True, capture_output=True, text=True).stdout.strip())
        print("peak resident memory of parone-deploy-cli publish:")
        for label, path in (("16 MiB", small), ("256 MiB", big)):
            print(f"  {label:>7}: {peak_kib(publish + [path], env)} KiB")
    finally:
        server.stdin.close()
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
