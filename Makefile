# The two commands of the README: `make run` and `make test`. Both install what is missing first.
# Build trees and their settings are the presets of CMakePresets.json.
ARGS       ?=
# The tree of the preset `normal`.
BUILD      := build

.PHONY: deps build run test bench package install release format clean

deps:
	@bash scripts/deps.sh

build: deps
	@bash scripts/build.sh normal

run: build
	./$(BUILD)/HalvaneApp/halvane $(ARGS)

test: deps
	@bash scripts/test.sh

# The Debian package of the normal build, in $(BUILD)/halvane_VERSION_ARCH.deb.
package: build
	cmake --build $(BUILD) --target package

# Installs into PREFIX (default /usr/local); DESTDIR stages it elsewhere.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: build
	@bash bench/run.sh $(BUILD)

# HALVANE_SIGNING_KEY=key.pem make release [VERSION=X.Y.Z] [RELEASE_BASE_URL=...]: see scripts/release.sh.
release: deps
	@VERSION="$(VERSION)" RELEASE_BASE_URL="$(RELEASE_BASE_URL)" bash scripts/release.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-ci build-ci-asan
