# rfkit: the two commands the README names are `make run` and `make check`.
JOBS ?= $(shell nproc)
SCENARIO ?= scenarios/demo.scn
FUZZ_SECONDS ?= 60
SOAK_HOURS ?= 24

.PHONY: all check deps deps-sim host host-release debug man firmware tick-cost costs stack-report test format format-check run bench clean fuzz soak

all: host firmware

deps:
	@./tools/install-deps.sh

# Only what the simulator needs (no cross compiler, test or format tools).
deps-sim:
	@./tools/install-deps.sh sim

# Build everything (host with sanitizers, optimised simulator, board image)
# and run every test.
check: deps
	$(MAKE) host firmware host-release test stack-report format-check

host:
	cmake --preset host
	cmake --build build/host -j$(JOBS)

# The optimised simulator and benchmarks (the tests run in the sanitizer build).
host-release:
	cmake --preset host-release
	cmake --build build/host-release --target rfkit-sim rfkit_board rfkit-bench -j$(JOBS)

# The simulator with debug information and without optimisation or
# sanitizers, for gdb: gdb -x tools/gdb/rfkit.py --args build/host-debug/rfkit-sim SCENARIO
debug: deps-sim
	cmake --preset host-debug
	cmake --build build/host-debug --target rfkit-sim rfkit_board rfkit_board_capture rfkit_board_uart3 -j$(JOBS)

# The manual page in docs/, from rfkit-sim's option table and command list
# (a test checks that it is current): man -l docs/rfkit-sim.1
man:
	cmake --preset host-release
	cmake --build build/host-release --target rfkit-sim -j$(JOBS)
	build/host-release/rfkit-sim --man > docs/rfkit-sim.1

firmware:
	cmake --preset firmware
	cmake --build build/firmware -j$(JOBS)

# Cycles per TIM1 update of the board image (instruction emulator).
tick-cost: firmware
	cmake --build build/firmware --target tick_cost

# The host boards' cost table (sim/mcu/costs.h) against the board image: each
# cost as the image's counted cycles give it, and where the table differs.
costs: firmware
	cmake --preset host-release
	cmake --build build/host-release --target rfkit-sim -j$(JOBS)
	python3 tools/costs/derive_costs.py

# The deepest stack of the board image over every shipped scenario, each
# board on the image, into the size report (build/firmware/size_report.txt).
stack-report:
	cmake --build build/host-release --target rfkit-stack -j$(JOBS)
	ls scenarios/*.scn | xargs -P$(JOBS) -n1 build/host-release/tools/stack/rfkit-stack > build/firmware/stack_runs.txt.new
	mv build/firmware/stack_runs.txt.new build/firmware/stack_runs.txt
	cmake -DELF=build/firmware/rfkit_app.elf -DSIZE=arm-none-eabi-size \
	      -DNEED=build/firmware/measured_need.txt -DSTACK_RUNS=build/firmware/stack_runs.txt \
	      -P cmake/size_report.cmake

test:
	ctest --test-dir build/host --output-on-failure -j$(JOBS)

format:
	git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror

# The simulator demo: board A runs the TXWA packet test from its keys against
# board B; both screens are saved as PNG in the current directory.
run: deps-sim
	cmake --preset host-release
	cmake --build build/host-release --target rfkit-sim rfkit_board -j$(JOBS)
	build/host-release/rfkit-sim $(SCENARIO)

# Figures for the README: simulator speed and component benchmarks.
bench: deps host-release
	build/host-release/rfkit-bench

# Every fuzz target for FUZZ_SECONDS each (clang + libFuzzer, ASan + UBSan).
fuzz: deps
	cmake --preset fuzz
	cmake --build build/fuzz --target fuzzers -j$(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run.sh

# Six boards in TXWA, START/RXAA and a serial bridge for SOAK_HOURS of board
# time, a report per simulated hour.
soak: deps
	cmake --preset host-release
	cmake --build build/host-release --target rfkit-soak rfkit_board -j$(JOBS)
	build/host-release/tools/soak/rfkit-soak --hours $(SOAK_HOURS)

clean:
	rm -rf build
