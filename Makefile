# The two set-up commands: `make run` and `make test`. Both install missing packages first.
BUILD ?= build
JOBS ?= $(shell nproc)
TESTDB = $(BUILD)/tools/testdb
DEMO_DATA = demo/data

.PHONY: run test deps build demo-reset

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# Builds the demo data directory only when it is missing, so stored results survive.
$(DEMO_DATA)/predmet.db:
	$(TESTDB) init $(DEMO_DATA)
	$(TESTDB) import $(DEMO_DATA) demo/catalogue
	printf '1\r\n15\r\n0\r\n45\r\n1\r\n' > $(DEMO_DATA)/option.txt

run: build
	$(MAKE) --no-print-directory $(DEMO_DATA)/predmet.db
	cd demo && ../$(BUILD)/tester

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

demo-reset: build
	rm -rf $(DEMO_DATA)
	$(MAKE) --no-print-directory $(DEMO_DATA)/predmet.db
