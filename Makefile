# make demo: install what is missing, build, tag the shipped samples.
# make test: install the test tools, build with sanitizers, run every test.
# make test-release: run every test against the Release link of the programs.
# make deb: build the Debian package of both programs.
# make bench: time small in-place saves against the floors and the peers.
# make bench-rewrites: time whole-file rewrites on an XFS image and on ext4 (as root).
# make windows: cross-build both programs and MediaInfo.dll with MinGW-w64 and pack
#   build/windows/inkstamp-VERSION-win64.zip.
# make test-windows: make windows, then run the Windows tests under Wine: the
#   cross-built Platform tests and the Linux-side tests of both programs.

JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
TEST_RELEASE_DIR := build/test-release
WINDOWS_DIR := build/windows
TEST_WINDOWS_DIR := build/test-windows
# ccache, where it is installed, speeds up the cross builds (through the
# launcher variables, which scripts/build-mediainfo-dll also reads).
LAUNCHER_VARS := $(if $(shell command -v ccache),CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: demo test test-release deb bench bench-rewrites windows test-windows build-release build-test build-windows clean

demo:
	scripts/install-deps demo
	$(MAKE) build-release
	samples/demo.sh $(RELEASE_DIR)

test:
	scripts/install-deps test
	$(MAKE) build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j$(JOBS)

test-release:
	scripts/install-deps test
	cmake -S . -B $(TEST_RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DINKSTAMP_TESTS=ON
	cmake --build $(TEST_RELEASE_DIR) -j$(JOBS)
	cd $(TEST_RELEASE_DIR) && ctest --output-on-failure -j$(JOBS)

deb:
	scripts/install-deps deb
	$(MAKE) build-release
	cd $(RELEASE_DIR) && cpack -G DEB
	@ls $(RELEASE_DIR)/inkstamp_*.deb

bench:
	scripts/install-deps bench
	$(MAKE) build-release
	cmake --build $(RELEASE_DIR) --target ogg-crc
	bench/small-writes.py --build $(RELEASE_DIR)

bench-rewrites:
	scripts/install-deps bench
	$(MAKE) build-release
	bench/rewrite-sharing.sh $(RELEASE_DIR)

windows:
	scripts/install-deps windows
	$(MAKE) build-windows
	cmake --build $(WINDOWS_DIR) --target windows-zip

# The Windows build gains its tests (the Platform tests and FileHolder.exe,
# which the Linux-side tests run beside the programs); the Linux side builds
# only the programs and the tests of tests/Windows. Each ctest run keeps one
# Wine server up in a prefix of its build folder.
WINE_ENV = WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= LANG=C.UTF-8 LC_ALL=C.UTF-8
test-windows:
	scripts/install-deps test
	scripts/install-deps windows
	$(MAKE) windows
	cmake -S . -B $(WINDOWS_DIR) -DINKSTAMP_TESTS=ON
	cmake --build $(WINDOWS_DIR) -j$(JOBS)
	cmake -S . -B $(TEST_WINDOWS_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DINKSTAMP_WINDOWS_TESTS=ON -DINKSTAMP_WINDOWS_BUILD=$(CURDIR)/$(WINDOWS_DIR) $(addprefix -D,$(LAUNCHER_VARS))
	cmake --build $(TEST_WINDOWS_DIR) -j$(JOBS)
	cd $(WINDOWS_DIR) && export WINEPREFIX=$(CURDIR)/$(WINDOWS_DIR)/wineprefix $(WINE_ENV) && \
	  mkdir -p $$WINEPREFIX && wineserver -p && wine wineboot && { ctest --output-on-failure -j$(JOBS); status=$$?; wineserver -k; exit $$status; }
	cd $(TEST_WINDOWS_DIR) && ctest --output-on-failure

# MediaInfo.dll is built once per build folder (scripts/build-mediainfo-dll
# keeps a stamp), before the configure step that finds it.
build-windows:
	JOBS=$(JOBS) $(LAUNCHER_VARS) scripts/build-mediainfo-dll $(WINDOWS_DIR)
	cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release $(addprefix -D,$(LAUNCHER_VARS))
	cmake --build $(WINDOWS_DIR) -j$(JOBS)

build-release:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j$(JOBS)

build-test:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DINKSTAMP_SANITIZE=ON -DINKSTAMP_TESTS=ON -DINKSTAMP_FUZZ=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
	cmake --build $(TEST_DIR) -j$(JOBS)

clean:
	rm -rf build
