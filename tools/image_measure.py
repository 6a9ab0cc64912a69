#!/usr/bin/python3
"""Measures the board image (rfkit_app.elf): worst-case stack, heap high-water
mark and the cost of one TIM1 update in core cycles.

  image_measure.py ELF [--su FILE.su ...] [--tick] [--out FILE]

Stack: every function's frame from its prologue in the image (push, sub sp),
or the compiler's -fstack-usage figure where that is larger; the call graph
from the image's branch-and-link and tail-call instructions; an indirect call
may reach any function whose address the image stores. The main path starts
at Reset_Handler. Interrupts nest: under priority group 2 at most four
preemption levels are active at once, one handler each, so the four largest
handler stacks are added, plus a fault handler, each with its 32-byte
exception frame and 4 bytes of alignment.

Heap: newlib allocates its standard streams when stdio starts (the image's
start-up sets stdout unbuffered); the firmware prints no floating-point value
through the C library. The image's own start-up, then its printf and
vsnprintf over the firmware's widest formats, run in an instruction emulator,
and the highest break of _sbrk is the mark.

Tick (--tick): the image's TIM1_UP_IRQHandler runs in the emulator after the
image's own start-up, 10 000 updates in a row; cycles are counted per
instruction executed, with Cortex-M3 timings (ARM DDI 0337, table 18-1): one
cycle for data processing, two for a load or store, 1+N for LDM/STM/PUSH/POP,
up to 12 for a divide, a taken branch 1+3 plus the 2 flash wait states at
72 MHz, a peripheral access 2 more for the bus bridge, and 12+12 cycles for
exception entry and return. Sequential fetches are taken as covered by the
prefetch buffer. The figures are an upper estimate.
"""

import argparse
import math
import re
import struct
import sys

from capstone import CS_ARCH_ARM, CS_MODE_MCLASS, CS_MODE_THUMB, Cs
from capstone.arm import ARM_OP_IMM, ARM_OP_MEM, ARM_OP_REG, ARM_REG_LR, ARM_REG_PC, ARM_REG_SP
from elftools.elf.elffile import ELFFile
from elftools.elf.sections import SymbolTableSection

# What an indirect call can reach. The firmware's callers, by the parameter
# types (C++ mangling) of the callback types they call through; the C
# library's, by name. A caller not listed may reach any function of its side
# whose address is stored, and the report says so.
FIRMWARE_CALLBACKS = {
    "irqChain_walk": ["hm"],  # IRQCALLBACK
    "tim1_callback": ["v"],  # TIM_CALLBACK
    "TIM3_CALLBACK": ["v"],  # LED on/off of a flash train
    "uart1_callback": ["Pht"],  # UART_CALLBACK
    "myRadio_deliver": ["h13rfRxPacket_ts"],  # rfRxCallBack
    "EXTI0_IRQHandler": ["h"],  # RADIO_GPIO_CALLBACK
    "EXTI1_IRQHandler": ["h"],
    "rfPortPins_irq": ["h"],
    "pan312x_manchester": ["v", "h"],
    "PAN312x_RadioInit": ["v", "h"],  # the manchester set-up, inlined
    "adc_waitFor": ["P11ADC_TypeDef"],
    "main": ["biPlPc", "iiiiPKc", "v", "h"],  # page drawers, enter callback
}
LIBRARY_CALLBACKS = {
    "__sflush_r": ["__swrite", "__sseek"],
    "__sfvwrite_r": ["__swrite"],
    "_printf_common": ["__sfputs_r", "__ssputs_r"],
    "_printf_i": ["__sfputs_r", "__ssputs_r"],
    "_printf_float": ["__sfputs_r", "__ssputs_r"],
    "_vfprintf_r": ["_printf_float"],
    "_svfprintf_r": ["_printf_float"],
    "_fwalk": ["_fflush_r", "__fp_lock", "__fp_unlock"],
    "_fwalk_reent": ["_fflush_r", "__fp_lock", "__fp_unlock"],
    "_mbtowc_r": ["__ascii_mbtowc"],
    "_wctomb_r": ["__ascii_wctomb"],
    "_raise_r": [], "raise": [], "__sigtramp_r": [], "__sigtramp": [],  # no handlers set
}

FRAME_BYTES = 32 + 4  # exception stacking of eight words, plus alignment
PREEMPTION_LEVELS = 4  # NVIC priority group 2: two bits of preemption
FAULTS = ("NMI_Handler", "HardFault_Handler", "MemManage_Handler", "BusFault_Handler",
          "UsageFault_Handler")


class Image:
    def __init__(self, path):
        self.f = open(path, "rb")
        self.elf = ELFFile(self.f)
        self.segments = []
        for seg in self.elf.iter_segments():
            if seg["p_type"] == "PT_LOAD" and seg["p_filesz"] > 0:
                self.segments.append((seg["p_vaddr"], seg.data()))
                if seg["p_paddr"] != seg["p_vaddr"]:
                    self.segments.append((seg["p_paddr"], seg.data()))
        self.funcs = {}  # address -> (name, size)
        self.names = {}  # name -> address
        self.objects = {}  # name -> (address, size)
        self.mapping = []  # (address, kind) of $t / $d marks
        symtab = self.elf.get_section_by_name(".symtab")
        if not isinstance(symtab, SymbolTableSection):
            sys.exit("image_measure: no symbol table in the image")
        for sym in symtab.iter_symbols():
            t = sym["st_info"]["type"]
            addr = sym["st_value"]
            if sym.name in ("$t", "$d") or sym.name.startswith(("$t.", "$d.")):
                self.mapping.append((addr & ~1, sym.name[1]))
            elif t == "STT_FUNC" and sym["st_size"] > 0:
                a = addr & ~1
                if a not in self.funcs or len(sym.name) < len(self.funcs[a][0]):
                    self.funcs[a] = (sym.name, sym["st_size"])
                self.names[sym.name] = a
            elif t == "STT_OBJECT":
                self.objects[sym.name] = (addr, sym["st_size"])
            elif sym.name in ("_heap_start", "_heap_end", "_estack", "_sstack",
                              "_Min_Stack_Size", "_Heap_Size"):
                self.objects[sym.name] = (addr, 0)
        self.mapping.sort()
        self.names_by_base = {}
        for a, (name, _) in self.funcs.items():
            self.names_by_base.setdefault(base_name(name), []).append(a)

    def read(self, addr, n):
        for base, data in self.segments:
            if base <= addr and addr + n <= base + len(data):
                return data[addr - base:addr - base + n]
        return None

    def word(self, addr):
        b = self.read(addr, 4)
        return struct.unpack("<I", b)[0] if b else None

    def code_ranges(self, start, size):
        """Parts of [start, start+size) marked as code."""
        end = start + size
        kind, ranges, at = "t", [], start
        for addr, k in self.mapping:
            if addr <= start:
                kind = k
        cur = start
        for addr, k in self.mapping:
            if addr <= start or addr >= end:
                continue
            if kind == "t":
                ranges.append((cur, addr))
            cur, kind = addr, k
        if kind == "t":
            ranges.append((cur, end))
        del at
        return ranges

    def data_words(self):
        """Every aligned word stored as data: literal pools and tables."""
        for sec in self.elf.iter_sections():
            if sec["sh_type"] != "SHT_PROGBITS" or not sec["sh_flags"] & 0x2:  # SHF_ALLOC
                continue
            base, data = sec["sh_addr"], sec.data()
            if sec.name == ".isr_vector":
                continue
            if sec["sh_flags"] & 0x4:  # SHF_EXECINSTR: only the $d parts
                spans = []
                for a, (name, size) in self.funcs.items():
                    if base <= a < base + len(data):
                        code = self.code_ranges(a, size)
                        cur = a
                        for s, e in code:
                            if s > cur:
                                spans.append((cur, s))
                            cur = e
                        if cur < a + size:
                            spans.append((cur, a + size))
            else:
                spans = [(base, base + len(data))]
            for s, e in spans:
                for w in range((s + 3) & ~3, e - 3, 4):
                    yield struct.unpack_from("<I", data, w - base)[0]

    def init_array(self):
        sec = self.elf.get_section_by_name(".init_array")
        data = sec.data() if sec else b""
        return [struct.unpack_from("<I", data, i)[0] for i in range(0, len(data), 4)]

    def vectors(self):
        sec = self.elf.get_section_by_name(".isr_vector")
        data = sec.data()
        return [struct.unpack_from("<I", data, i)[0] for i in range(0, len(data), 4)]


def disassemble(img):
    md = Cs(CS_ARCH_ARM, CS_MODE_THUMB + CS_MODE_MCLASS)
    md.detail = True
    out = {}
    for a, (name, size) in img.funcs.items():
        insns = []
        for s, e in img.code_ranges(a, size):
            code = img.read(s, e - s)
            if code:
                insns.extend(md.disasm(code, s))
        out[a] = insns
    return out


def reglist_count(insn):
    return sum(1 for op in insn.operands if op.type == ARM_OP_REG)


def frame_of(insns):
    """Stack bytes a function reserves, and whether it moves sp by a register."""
    total, dynamic = 0, False
    for i in insns:
        m = i.mnemonic
        if m in ("push", "push.w") or (m in ("stmdb", "stmdb.w") and i.op_str.startswith("sp!")):
            total += 4 * (reglist_count(i) - (0 if m.startswith("push") else 1))
        elif m in ("sub", "sub.w", "subw") and i.op_str.startswith("sp, sp,") or \
                m in ("sub", "sub.w", "subw") and re.match(r"sp, #", i.op_str):
            last = i.operands[-1]
            if last.type == ARM_OP_IMM:
                total += last.imm
            else:
                dynamic = True
        elif m.startswith("str") and re.search(r"\[sp, #-(\d+)\]!", i.op_str):
            total += int(re.search(r"\[sp, #-(\d+)\]!", i.op_str).group(1))
        elif m in ("mov", "mov.w") and i.op_str.startswith("sp,"):
            dynamic = True
    return total, dynamic


def call_graph(img, code):
    starts = set(img.funcs)
    taken = set()
    for w in img.data_words():
        if w & 1 and (w & ~1) in starts:
            taken.add(w & ~1)
    vec = set(v & ~1 for v in img.vectors()[1:] if v)
    calls, indirect = {}, {}
    for a, insns in code.items():
        name, size = img.funcs[a]
        edges, ind = set(), False
        for i in insns:
            m = i.mnemonic.split(".")[0]
            if m in ("bl", "b") or (m.startswith("b") and m[1:] in (
                    "eq", "ne", "cs", "hs", "cc", "lo", "mi", "pl", "vs", "vc", "hi", "ls",
                    "ge", "lt", "gt", "le")):
                op = i.operands[0] if i.operands else None
                if op is not None and op.type == ARM_OP_IMM:
                    t = op.imm & ~1
                    if m == "bl" or (t in starts and t != a and not (a <= t < a + size)):
                        if t in starts:
                            edges.add(t)
            elif m == "blx" or (m == "bx" and i.operands and i.operands[0].reg != ARM_REG_LR):
                ind = True
            elif m in ("ldr", "mov") and i.operands and i.operands[0].type == ARM_OP_REG and \
                    i.operands[0].reg == ARM_REG_PC and "[sp]" not in i.op_str:
                ind = True
        calls[a] = edges
        indirect[a] = ind
    return calls, indirect, taken - vec


def base_name(sym):
    """The source name of a symbol: no C++ mangling, no clone suffix."""
    m = re.match(r"_ZL?(\d+)", sym)
    if m:
        n = int(m.group(1))
        return sym[m.end():m.end() + n]
    return sym.split(".")[0]


def stack_report(img, su_files):
    code = disassemble(img)
    frames, dynamic, su_names = {}, [], set()
    for a, insns in code.items():
        frames[a], dyn = frame_of(insns)
        if dyn:
            dynamic.append(img.funcs[a][0])
    # The compiler's own figures for the firmware's functions.
    for path in su_files:
        with open(path) as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) < 3:
                    continue
                name = parts[0].split(":")[-1]
                su_names.add(base_name(name))
                for a in img.names_by_base.get(base_name(name), ()):
                    frames[a] = max(frames[a], int(parts[1]))
                if "dynamic" in parts[2] and "bounded" not in parts[2]:
                    dynamic.append(name)
    calls, indirect, taken = call_graph(img, code)
    # An indirect call stays on its side: the firmware calls its own callbacks,
    # the C library its own stream functions.
    ours = set(a for n in su_names for a in img.names_by_base.get(n, ()))
    taken_ours = taken & ours
    taken_lib = taken - ours
    unresolved = set()

    def signature(a):
        name = img.funcs[a][0]
        m = re.match(r"_ZL?(\d+)", name)
        return name[m.end() + int(m.group(1)):].split(".")[0] if m else None

    def indirect_targets(a):
        base = base_name(img.funcs[a][0])
        if a in ours:
            if base in FIRMWARE_CALLBACKS:
                sigs = FIRMWARE_CALLBACKS[base]
                return set(t for t in taken_ours if signature(t) in sigs)
            unresolved.add(img.funcs[a][0])
            return taken_ours
        if base == "__libc_init_array":
            return set(w & ~1 for w in img.init_array())
        if base in LIBRARY_CALLBACKS:
            return set(t for n in LIBRARY_CALLBACKS[base] for t in img.names_by_base.get(n, ()))
        if base.startswith(("__aeabi_", "__")) and base.endswith(("cmpeq", "cmplt", "cmple",
                                                                  "cmpge", "cmpgt")):
            return set()
        unresolved.add(img.funcs[a][0])
        return taken_lib

    memo, cycles = {}, set()

    def worst(a, path):
        if a in memo:
            return memo[a]
        if a in path:
            cycles.add(" -> ".join(img.funcs[p][0] for p in path[path.index(a):]))
            return 0
        path.append(a)
        best = 0
        targets = set(calls.get(a, ()))
        if indirect.get(a):
            targets |= indirect_targets(a)
        for t in targets:
            best = max(best, worst(t, path))
        path.pop()
        memo[a] = frames.get(a, 0) + best
        return memo[a]

    vec = img.vectors()
    reset = vec[1] & ~1
    main_need = worst(reset, [])
    names_by_addr = {a: n for a, (n, _) in img.funcs.items()}
    handlers, faults = {}, {}
    for v in vec[2:]:
        if not v:
            continue
        a = v & ~1
        need = worst(a, [])
        name = names_by_addr.get(a, hex(a))
        (faults if name in FAULTS else handlers)[name] = need
    nested = sorted(handlers.values(), reverse=True)[:PREEMPTION_LEVELS]
    fault = max(faults.values(), default=0)
    total = main_need + sum(n + FRAME_BYTES for n in nested) + fault + FRAME_BYTES
    top = sorted(handlers.items(), key=lambda kv: -kv[1])[:PREEMPTION_LEVELS]
    return {
        "main": main_need,
        "handlers": top,
        "fault": fault,
        "total": total,
        "cycles": sorted(cycles),
        "dynamic": sorted(set(dynamic)),
        "unresolved": sorted(unresolved),
    }


# ---- emulation ---------------------------------------------------------------

def emulator(img):
    from unicorn import UC_ARCH_ARM, UC_HOOK_MEM_READ, UC_MODE_MCLASS, UC_MODE_THUMB, Uc
    from unicorn.arm_const import UC_ARM_REG_SP

    uc = Uc(UC_ARCH_ARM, UC_MODE_THUMB | UC_MODE_MCLASS)
    uc.mem_map(0x08000000, 0x40000)  # flash
    uc.mem_map(0x20000000, 0x10000)  # RAM (48 KB used, the rest catches overruns)
    uc.mem_map(0x40000000, 0x30000)  # peripherals, as plain registers
    uc.mem_map(0xE0000000, 0x100000)  # core peripherals
    for base, data in img.segments:
        if 0x08000000 <= base < 0x08040000:
            uc.mem_write(base, data)
    state = {"systick": 0xFFFFFF}

    def on_read(uc, access, addr, size, value, user):
        # RCC: oscillators ready and the clock switch done at once; SysTick
        # counts down, so delays end.
        if addr == 0x40021000:
            cr = struct.unpack("<I", uc.mem_read(addr, 4))[0]
            ready = ((cr & 1) << 1) | ((cr >> 16 & 1) << 17) | ((cr >> 24 & 1) << 25)
            uc.mem_write(addr, struct.pack("<I", cr | ready))
        elif addr == 0x40021004:
            cfgr = struct.unpack("<I", uc.mem_read(addr, 4))[0]
            uc.mem_write(addr, struct.pack("<I", (cfgr & ~0xC) | ((cfgr & 3) << 2)))
        elif addr in (0x40013800, 0x40004800):  # USART1/3 SR: transmitter empty
            sr = struct.unpack("<I", uc.mem_read(addr, 4))[0]
            uc.mem_write(addr, struct.pack("<I", sr | 0xC0))
        elif addr == 0x40013008:  # SPI1 SR: transfer done, not busy
            sr = struct.unpack("<I", uc.mem_read(addr, 4))[0]
            uc.mem_write(addr, struct.pack("<I", (sr | 0x3) & ~0x80))
        elif addr == 0xE000E018:
            state["systick"] = (state["systick"] - 720) & 0xFFFFFF
            uc.mem_write(addr, struct.pack("<I", state["systick"]))

    uc.hook_add(UC_HOOK_MEM_READ, on_read, begin=0x40021000, end=0x40021008)
    uc.hook_add(UC_HOOK_MEM_READ, on_read, begin=0xE000E018, end=0xE000E01C)
    uc.hook_add(UC_HOOK_MEM_READ, on_read, begin=0x40013800, end=0x40013804)
    uc.hook_add(UC_HOOK_MEM_READ, on_read, begin=0x40004800, end=0x40004804)
    uc.hook_add(UC_HOOK_MEM_READ, on_read, begin=0x40013008, end=0x4001300C)
    uc.reg_write(UC_ARM_REG_SP, img.vectors()[0])
    return uc


RETURN = 0x08000000 | 0x1  # a return address that stops the emulation


def call(uc, addr, args=(), limit=50_000_000):
    from unicorn.arm_const import (UC_ARM_REG_LR, UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,
                                   UC_ARM_REG_R3)
    regs = (UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3)
    for r, v in zip(regs, args):
        uc.reg_write(r, v)
    uc.reg_write(UC_ARM_REG_LR, RETURN)
    uc.emu_start(addr | 1, RETURN & ~1, count=limit)
    return uc.reg_read(UC_ARM_REG_R0)


def start_up(img, uc):
    """Reset_Handler up to the entry of main: data, bss, clocks, stdio."""
    from unicorn.arm_const import UC_ARM_REG_PC
    main = img.names.get("main")
    if main is None:
        sys.exit("image_measure: no main in the image")
    uc.emu_start(img.vectors()[1], main, count=50_000_000)
    if uc.reg_read(UC_ARM_REG_PC) != main:
        sys.exit("image_measure: start-up did not reach main")


# The firmware's widest formats (firmware/radio/radio_service.cpp,
# firmware/project/rf_test_ctrl.cpp, firmware/app/display_pages.cpp), with
# their arguments as words; a string argument points at a 255-byte payload.
PAYLOAD = object()
FORMATS = [
    ("rssi=%d len=%d payload=<%.*s> ", [-120, 255, 255, PAYLOAD]),
    ("rfTxPacket.absTime = %lu\n", [0xFFFFFFFF]),
    ("xIrqStatus.IRQ_STATUS0_F=%02X\n", [0xFF]),
    ("%03u->%sMHz", [255, PAYLOAD]),
    ("%06lu", [0xFFFFFFFF]),
    ("%04ddBm", [-32768]),
]


def heap_mark(img):
    uc = emulator(img)
    start_up(img, uc)
    heap_start = img.objects["_heap_start"][0]
    sbrk = img.names.get("_sbrk")
    vsnprintf, printf = img.names.get("vsnprintf"), img.names.get("printf")
    if sbrk is None or vsnprintf is None:
        sys.exit("image_measure: vsnprintf or _sbrk missing from the image")
    scratch = 0x2000C000  # beyond the image's 48 KB: buffer, format, arguments
    payload = scratch + 0x400
    uc.mem_write(payload, b"x" * 255 + b"\0")
    mark = call(uc, sbrk, [0])
    for fmt, args in FORMATS:
        uc.mem_write(scratch + 0x100, fmt.encode() + b"\0")
        words = b"".join(struct.pack("<I", payload if a is PAYLOAD else a & 0xFFFFFFFF)
                         for a in args)
        uc.mem_write(scratch + 0x200, words)
        call(uc, vsnprintf, [scratch, 300, scratch + 0x100, scratch + 0x200])
        mark = max(mark, call(uc, sbrk, [0]))
        if printf is not None and len(args) <= 3:  # the stream path; arguments in registers
            call(uc, printf, [scratch + 0x100] + [
                payload if a is PAYLOAD else a & 0xFFFFFFFF for a in args])
            mark = max(mark, call(uc, sbrk, [0]))
    return mark - heap_start


class CycleCounter:
    """Core cycles of the instructions the emulator executes (see the top)."""
    BRANCH = 1 + 3 + 2 - 1  # refill and flash wait states, beyond the instruction's own cycle
    BRIDGE = 2  # APB access

    def __init__(self, uc):
        from unicorn import UC_HOOK_CODE, UC_HOOK_MEM_READ, UC_HOOK_MEM_WRITE
        self.md = Cs(CS_ARCH_ARM, CS_MODE_THUMB + CS_MODE_MCLASS)
        self.md.detail = True
        self.cost = {}
        self.cycles = 0
        self.next_pc = None
        uc.hook_add(UC_HOOK_CODE, self.on_code)
        uc.hook_add(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, self.on_bus, begin=0x40000000,
                    end=0x4002FFFF)

    def instruction_cost(self, uc, address, size):
        insn = next(self.md.disasm(bytes(uc.mem_read(address, size)), address), None)
        if insn is None:
            return 1
        m = insn.mnemonic.split(".")[0]
        if m in ("push", "pop", "ldm", "ldmia", "ldmdb", "stm", "stmia", "stmdb"):
            return 1 + reglist_count(insn) - (1 if m.startswith(("ldm", "stm")) else 0)
        if m in ("ldrd", "strd"):
            return 3
        if m.startswith(("ldr", "str")):
            return 2
        if m in ("udiv", "sdiv"):
            return 12
        if m in ("umull", "smull", "umlal", "smlal"):
            return 5
        if m in ("mla", "mls"):
            return 2
        return 1

    def on_code(self, uc, address, size, user):
        c = self.cost.get(address)
        if c is None:
            c = self.cost[address] = self.instruction_cost(uc, address, size)
        if self.next_pc is not None and address != self.next_pc:
            c += self.BRANCH
        self.cycles += c
        self.next_pc = address + size

    def on_bus(self, uc, access, address, size, value, user):
        self.cycles += self.BRIDGE


ENTRY_EXIT = 12 + 12 + 2  # exception entry, return, vector fetch wait states


def tick_cycles(img, updates=5000):
    """Cycles per TIM1 update in three states of the tick's work."""
    from unicorn.arm_const import UC_ARM_REG_SP
    need = {"eventParams": 32 * 12, "ledParams": 44}
    for name, size in need.items():
        if img.objects.get(name, (0, 0))[1] != size:
            sys.exit("image_measure: %s is not the layout this tool knows" % name)
    for name in ("_ZL11timCallBack", "firstIrqCallback_tim1", "_ZL13beepOnTimeOut",
                 "_ZL13beepFrequence", "_ZL11timeCnt_1ms"):
        if name not in img.objects:
            sys.exit("image_measure: no %s in the image" % name)
    for name in ("TIM1_UP_IRQHandler", "_Z13tim1_callbackhm", "_Z13TIM3_CALLBACKv",
                 "_Z7LED1_ONv", "_Z8LED1_OFFv", "_Z7LED2_ONv", "_Z8LED2_OFFv"):
        if name not in img.names:
            sys.exit("image_measure: no %s in the image" % name)
    obj = lambda n: img.objects[n][0]
    fn = lambda n: img.names[n] | 1
    results = []
    for case in ("plain tick", "32 timer slots running", "slots, beep and both LED trains"):
        uc = emulator(img)
        start_up(img, uc)
        sp = uc.reg_read(UC_ARM_REG_SP)
        node = 0x2000C000  # the tick's chain node, as myTim1_init links it
        uc.mem_write(node, struct.pack("<II", fn("_Z13tim1_callbackhm"), 0))
        uc.mem_write(obj("firstIrqCallback_tim1"), struct.pack("<I", node))
        uc.mem_write(obj("_ZL11timCallBack"), struct.pack("<I", fn("_Z13TIM3_CALLBACKv")))
        uc.mem_write(0x40012C0C, struct.pack("<I", 1))  # TIM1 DIER: update interrupt
        if case != "plain tick":
            for i in range(32):  # periodic, 1..32 ms: some fire on most milliseconds
                uc.mem_write(obj("eventParams") + 12 * i, struct.pack("<BxxxII", 1, 0, i + 1))
            if "_ZL10armedSlots" in img.objects:  # as setEvent marks them
                uc.mem_write(obj("_ZL10armedSlots"), struct.pack("<I", 0xFFFFFFFF))
        if case.startswith("slots, beep"):
            uc.mem_write(obj("_ZL13beepOnTimeOut"), struct.pack("<H", 0xFFFF))
            uc.mem_write(obj("_ZL13beepFrequence"), struct.pack("<B", 1))
            leds = struct.pack("<Bxxx", 3)
            for on, off in (("_Z7LED1_ONv", "_Z8LED1_OFFv"), ("_Z7LED2_ONv", "_Z8LED2_OFFv")):
                leds += struct.pack("<HHHHHxxII", 25, 25, 0, 25, 0xFFFF, fn(on), fn(off))
            uc.mem_write(obj("ledParams"), leds)
        counter = CycleCounter(uc)
        per, ms = [], []
        for n in range(updates):
            uc.mem_write(0x40012C10, struct.pack("<I", 1))  # TIM1 SR: update flag
            ms_tick = struct.unpack("<B", uc.mem_read(obj("_ZL11timeCnt_1ms"), 1))[0] == 4
            counter.cycles, counter.next_pc = 0, None
            uc.reg_write(UC_ARM_REG_SP, sp)
            call(uc, img.names["TIM1_UP_IRQHandler"], limit=100000)
            c = counter.cycles + ENTRY_EXIT
            (ms if ms_tick else per).append(c)
        results.append((case, per, ms))
    return results


def tick_report(results):
    period = 200 * 72  # cycles between updates: 200 us at 72 MHz
    lines = ["TIM1 update cost (cycles at 72 MHz; %d cycles between updates)" % period,
             "  %-34s %8s %8s %8s %8s %7s" % ("", "update", "max", "ms tick", "max",
                                              "CPU")]
    for case, per, ms in results:
        mean = (sum(per) + sum(ms)) / (len(per) + len(ms))
        lines.append("  %-34s %8.0f %8d %8.0f %8d %6.2f%%" % (
            case, sum(per) / len(per), max(per), sum(ms) / len(ms), max(ms),
            100.0 * mean / period))
    return "\n".join(lines) + "\n"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("elf")
    p.add_argument("--su", nargs="*", default=[])
    p.add_argument("--out")
    p.add_argument("--verbose", action="store_true")
    p.add_argument("--tick", action="store_true", help="only the TIM1 update cost")
    args = p.parse_args()
    img = Image(args.elf)
    if args.tick:
        sys.stdout.write(tick_report(tick_cycles(img)))
        return
    st = stack_report(img, args.su)
    heap = heap_mark(img)
    stack_res = img.objects.get("_Min_Stack_Size", (0, 0))[0]
    heap_res = img.objects.get("_Heap_Size", (0, 0))[0]

    def margin(need, res):
        return "%+.0f %%" % (100.0 * (res - need) / need) if need else "-"

    lines = ["  stack reservation %5d B, measured need %5d B (margin %s): main path %d + "
             "handlers %s + fault %d + %d exception frames of %d" % (
                 stack_res, st["total"], margin(st["total"], stack_res), st["main"],
                 " + ".join("%s %d" % (n.replace("_IRQHandler", ""), v)
                            for n, v in st["handlers"]),
                 st["fault"], len(st["handlers"]) + 1, FRAME_BYTES),
             "  heap  reservation %5d B, measured need %5d B (margin %s): high-water mark "
             "of newlib's stdio" % (heap_res, heap, margin(heap, heap_res))]
    if st["cycles"]:
        lines.append("  note: %d call cycles through indirect calls cut (each function counted"
                     " once per path)" % len(st["cycles"]))
        if args.verbose:
            lines += ["    " + c for c in st["cycles"]]
    # The reservations are sized at the measured need plus at least this.
    for name, need, res in (("stack", st["total"], stack_res), ("heap", heap, heap_res)):
        if need and res < need * 1.125:
            lines.append("  note: the %s reservation is below its need plus 12.5 %%: "
                         "resize it in the linker script" % name)
    for u in st["unresolved"]:
        lines.append("  note: indirect call of %s taken to reach any stored function" % u)
    for d in st["dynamic"]:
        lines.append("  note: frame of unknown size: " + d)
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    if st["total"] > stack_res or heap > heap_res:
        sys.exit("image_measure: the image needs more than its reservations")


if __name__ == "__main__":
    main()
