#!/bin/sh
# Configures and builds the Release tree in build/. The argument says whether
# the tests are built too: ON (default: the program and every test) or OFF
# (the program alone). It is passed on every call, so a tree configured one
# way and then built the other way gets what the caller needs.
set -e
cd "$(dirname "$0")/.."
tests=${1:-ON}
# The tests mount FUSE file systems (bindfs, unionfs-fuse, and sshfs to an ssh
# server they start on 127.0.0.1) to try the outputs on them, check Demes
# exports with the reference parser (python3-ruamel.yaml) and compare imported
# Demes models with scrm.
if [ "$tests" = ON ]; then
  sh scripts/deps.sh bindfs unionfs-fuse openssh-server sshfs python3-ruamel.yaml scrm
else
  sh scripts/deps.sh
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBRIMVANE_TESTS="$tests" >/dev/null
cmake --build build -j "$(nproc)"
