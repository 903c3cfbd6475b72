# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands of the README: `make run` and `make test`. Both install what is missing first.
# Build trees and their settings are the presets of CMakePresets.json.
ARGS       ?=
# The tree of the preset `normal`.
BUILD      := build

.PHONY: deps build run test bench package install uninstall release format clean

deps:
	@bash scripts/deps.sh

build: deps
	@bash scripts/build.sh normal

run: build
	./$(BUILD)/HalvaneApp/halvane $(ARGS)

test: deps
	@bash scripts/test.sh

# The Debian package as distributions build it (no updater, hardened, reproducible), in
# build-package/halvane_VERSION_ARCH.deb: see scripts/package.sh.
package: deps
	@bash scripts/package.sh

# Installs into PREFIX (default /usr/local), stripped; DESTDIR stages it elsewhere. `make
# uninstall` removes what the last install put there (the tree's install_manifest.txt).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "uninstall: nothing installed from $(BUILD)" >&2; exit 1; }
	xargs -r -d '\n' rm -f -- < $(BUILD)/install_manifest.txt

bench: build
	@bash bench/run.sh $(BUILD)

# HALVANE_SIGNING_KEY=key.pem make release [VERSION=X.Y.Z] [RELEASE_BASE_URL=...]: see scripts/release.sh.
# FORCE=1 releases even with a key no built program trusts (its copies will refuse the update).
release: deps
	@VERSION="$(VERSION)" RELEASE_BASE_URL="$(RELEASE_BASE_URL)" bash scripts/release.sh $(if $(FORCE),--force)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-ci build-ci-asan build-package build-release build-portable-root
