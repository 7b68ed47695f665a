# make demo: install what is missing, build, tag the shipped samples.
# make test: install the test tools, build with sanitizers, run every test.
# make test-release: run every test against the Release link of the programs.
# make deb: build the Debian package of both programs.
# make bench: time small in-place saves against the floors and the peers.
# make bench-rewrites: time whole-file rewrites on an XFS image and on ext4 (as root).

JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
TEST_RELEASE_DIR := build/test-release

.PHONY: demo test test-release deb bench bench-rewrites build-release build-test clean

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
	bench/small-writes.py --build $(RELEASE_DIR)

bench-rewrites:
	scripts/install-deps bench
	$(MAKE) build-release
	bench/rewrite-sharing.sh $(RELEASE_DIR)

build-release:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j$(JOBS)

build-test:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DINKSTAMP_SANITIZE=ON -DINKSTAMP_TESTS=ON -DINKSTAMP_FUZZ=ON
	cmake --build $(TEST_DIR) -j$(JOBS)

clean:
	rm -rf build
