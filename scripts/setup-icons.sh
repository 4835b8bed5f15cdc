#!/usr/bin/env bash
# Installs the pinned Lucide icon package into third_party/lucide/node_modules (ignored by git).
# npm checks the download against the integrity hash in the committed package-lock.json; the
# build then checks each file it copies against third_party/lucide/SHA256SUMS.
set -euo pipefail
cd "$(dirname "$0")/../third_party/lucide"

version=$(node -p 'require("./package.json").dependencies["lucide-static"]')
installed=""
if [ -f node_modules/lucide-static/package.json ]; then
    installed=$(node -p 'require("./node_modules/lucide-static/package.json").version')
fi
if [ "$installed" = "$version" ] && (cd node_modules/lucide-static && sha256sum --quiet -c ../../SHA256SUMS); then
    exit 0
fi

echo "setup: installing lucide-static $version"
# --ignore-scripts: the package is data; nothing it ships is run.
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
(cd node_modules/lucide-static && sha256sum --quiet -c ../../SHA256SUMS)
