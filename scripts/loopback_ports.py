#!/usr/bin/env python3
"""Free loopback ports for a program a script starts, held until the script ends.

A port the kernel hands out for bind(0) lies in its range for outgoing connections: once the probe
let go of it, any client's connect() on the machine may take it as its own end before the program
binds it. These ports come from just below that range instead, and each is held by the same name in
the abstract socket namespace the test suite's walks use, so that a walk and a script never pick
the same one.

As a module: held_ports(count) returns the ports and the sockets that hold them (keep them open).
As a command: prints `count` ports on one line and holds them until the process that started it
ends, e.g. in bash:  exec 4< <(python3 scripts/loopback_ports.py 3); read -r a b c <&4
"""

import os
import random
import socket
import sys
import time


def _first_ephemeral_port():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def _reserve(port):
    holder = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        holder.bind(f"\0vislanto-test-port-{port}")
    except OSError:
        holder.close()
        return None
    return holder


def _bindable(port):
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def held_ports(count):
    end = _first_ephemeral_port()
    first = max(1024, end - 10000)
    candidates = list(range(first, end))
    random.shuffle(candidates)
    ports, holders = [], []
    for port in candidates:
        if len(ports) == count:
            break
        holder = _reserve(port)
        if holder is None:
            continue
        if not _bindable(port):
            holder.close()
            continue
        ports.append(port)
        holders.append(holder)
    if len(ports) < count:
        raise SystemExit("loopback_ports: no free loopback ports below the outgoing range")
    return ports, holders


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    parent = os.getppid()
    ports, holders = held_ports(count)
    print(" ".join(str(port) for port in ports), flush=True)
    sys.stdout.close()
    # Held while the script that asked lives; it ends without telling, so it is looked for.
    while os.getppid() == parent:
        time.sleep(1)
    for holder in holders:
        holder.close()


if __name__ == "__main__":
    main()
