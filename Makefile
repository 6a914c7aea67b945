# make test   installs what is missing, builds with ASan and UBSan, runs every test
# make bench  builds in release mode and runs the benchmarks
# make run    builds in release mode and starts Tessary (under Xvfb when there is no display)
JOBS        ?= $(shell nproc)
TEST_DIR    ?= build/test
BENCH_DIR   ?= build/bench
RUN_DIR     ?= build/release
WERROR      ?= $(if $(CI),ON,OFF)

.PHONY: deps test bench run clean

deps:
	./scripts/install-deps

# The sanitizer build uses clang, unoptimised, and links with lld: docs/building.md says why.
TEST_CC     ?= clang-14
TEST_CXX    ?= clang++-14
TEST_FLAGS  ?= -O0 -g1
TEST_LINK   ?= -fuse-ld=lld

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=$(TEST_CC) -DCMAKE_CXX_COMPILER=$(TEST_CXX) \
	  -DCMAKE_CXX_FLAGS_DEBUG="$(TEST_FLAGS)" -DCMAKE_C_FLAGS_DEBUG="$(TEST_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(TEST_LINK)" -DCMAKE_SHARED_LINKER_FLAGS="$(TEST_LINK)" \
	  -DTESSARY_SANITIZE=ON -DTESSARY_WERROR=$(WERROR) -DTESSARY_TESTS=ON -DTESSARY_BENCH=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DTESSARY_SANITIZE=OFF -DTESSARY_TESTS=OFF -DTESSARY_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@set -e; for b in $(BENCH_DIR)/bench/*; do \
	  if [ -x "$$b" ] && [ -f "$$b" ]; then echo "== $$(basename $$b)"; "$$b"; fi; done

run: deps
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DTESSARY_SANITIZE=OFF -DTESSARY_TESTS=OFF -DTESSARY_BENCH=OFF
	cmake --build $(RUN_DIR) -j $(JOBS) --target tessary
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  $(RUN_DIR)/Sources/Tessary/App/tessary $(ARGS); \
	else \
	  echo "run: no display; starting Tessary under Xvfb"; \
	  xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" $(RUN_DIR)/Sources/Tessary/App/tessary $(ARGS); \
	fi

clean:
	rm -rf build
