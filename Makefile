# The two commands of the README: `make run` and `make test`. Both install what is missing first.
# Build trees and their settings are the presets of CMakePresets.json.
ARGS       ?=

.PHONY: deps build run test bench release format clean

deps:
	@bash scripts/deps.sh

build: deps
	@bash scripts/build.sh normal

run: build
	./build/HalvaneApp/halvane $(ARGS)

test: deps
	@bash scripts/test.sh

bench: build
	@bash bench/run.sh build

# HALVANE_SIGNING_KEY=key.pem make release [VERSION=X.Y.Z] [RELEASE_BASE_URL=...]: see scripts/release.sh.
release: deps
	@VERSION="$(VERSION)" RELEASE_BASE_URL="$(RELEASE_BASE_URL)" bash scripts/release.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-ci build-ci-asan
