# make demo: install what is missing, build, tag the shipped samples.
# make test: install the test tools, build with sanitizers, run every test.

JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test

.PHONY: demo test build-release build-test clean

demo:
	scripts/install-deps demo
	$(MAKE) build-release
	samples/demo.sh $(RELEASE_DIR)

test:
	scripts/install-deps test
	$(MAKE) build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j$(JOBS)

build-release:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j$(JOBS)

build-test:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DINKSTAMP_SANITIZE=ON -DINKSTAMP_TESTS=ON -DINKSTAMP_FUZZ=ON
	cmake --build $(TEST_DIR) -j$(JOBS)

clean:
	rm -rf build
