#!/usr/bin/python3
"""What FTP over TLS costs a publish, against the local server.

Starts two local distribution servers, one plain and one that offers TLS
only (its own test CA, which the tool is given in PARONE_DEPLOY_CA_FILE),
and publishes a 10 MiB file to each in turn, round after round, with
`parone-deploy-cli publish` (--no-tls against the plain one, --require-tls
against the other; no read-back over HTTP, which stays plain either way).
The same file is also uploaded with `curl -T` both ways, for the cost of the
transfer alone without the tool's publish steps (temporary name, size check,
rename, lastver file). Prints the medians and the ratio TLS / plain of each.
Both ends run on this machine: the server's TLS (Python) shares its two
processors with the client.
Run after building:  /usr/bin/python3 bench/tls_cost.py [ROUNDS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from publish_bench import CLI, DEMO_PASSWORD, DEMO_PASSWORD_URL, MIB, ROOT, UPLOAD_DIR_URL, make_file, timed


def start_server(home, *switches):
    proc = subprocess.Popen(
        ["/usr/bin/python3", os.path.join(ROOT, "tools", "dist_server.py"),
         "--home", home, "--exit-on-stdin-eof", *switches],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    ports, _, ca = line.strip().partition(" ca=")
    words = dict(part.split("=") for part in ports.split()[1:])
    return proc, int(words["ftp"]), int(words["http"]), ca


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    size = 10 * MIB
    work = tempfile.mkdtemp(prefix="parone_tls_cost_")
    plain, plain_ftp, plain_http, _ = start_server(os.path.join(work, "plain"))
    secure, tls_ftp, tls_http, ca = start_server(os.path.join(work, "tls"), "--tls",
                                                 os.path.join(work, "ca"), "--tls-required")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
               PARONE_DEPLOY_FTP_PASSWORD=DEMO_PASSWORD, PARONE_DEPLOY_CA_FILE=ca)
    try:
        data = os.path.join(work, "ten.bin")
        make_file(data, size)
        publish = [CLI, "publish", "--passive", "--allow-no-version", "--yes", "--no-confirm"]
        commands = {
            "publish, plain": publish + ["--no-tls", "--server",
                                         f"127.0.0.1:{plain_ftp}:{plain_http}", data],
            "publish, TLS": publish + ["--require-tls", "--server",
                                       f"localhost:{tls_ftp}:{tls_http}", data],
            "curl -T, plain": ["curl", "-s", "-S", "--ftp-pasv", "-T", data,
                               f"ftp://sdc1:{DEMO_PASSWORD_URL}@127.0.0.1:{plain_ftp}/{UPLOAD_DIR_URL}/c.bin"],
            "curl -T, TLS": ["curl", "-s", "-S", "--ftp-pasv", "--ssl-reqd", "--cacert", ca, "-T", data,
                             f"ftp://sdc1:{DEMO_PASSWORD_URL}@localhost:{tls_ftp}/{UPLOAD_DIR_URL}/c.bin"],
        }
        times = {name: [] for name in commands}
        for _ in range(rounds):
            for name, command in commands.items():
                times[name].append(timed(command, env))
        print(f"10 MiB to the local server, {rounds} rounds, alternating:")
        for name, runs in times.items():
            print(f"  {name:15s} median {statistics.median(runs):.3f} s  (runs: "
                  + ", ".join(f"{t:.2f}" for t in runs) + ")")
        for what in ("publish", "curl -T"):
            ratio = statistics.median(times[what + ", TLS"]) / statistics.median(times[what + ", plain"])
            print(f"  {what}: TLS / plain = {ratio:.2f} (medians)")
    finally:
        for proc in (plain, secure):
            proc.stdin.close()
            proc.terminate()
            proc.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
