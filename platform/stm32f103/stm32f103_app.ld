/* rfkit_app on the STM32F103 (high density, 256 KB flash, 48 KB RAM used),
 * started by the bootloader at flash offset 0xC800. The image must end
 * before the parameter page at 0x0803E000. */

ENTRY(Reset_Handler)

/* Sized from measurement (tools/image_measure.py, shown in size_report.txt):
 * each reservation is the measured need plus at least 12.5 %, in 256-byte
 * steps. Stack: worst call path of main plus four nested interrupt handlers
 * and a fault, with their exception frames. Heap: newlib-nano's standard
 * streams, set up once by stdio, the only allocation. */
_Min_Stack_Size = 0xC00; /* 3 KB */
_Heap_Size = 0x200;      /* 512 B */

MEMORY
{
  FLASH (rx)  : ORIGIN = 0x0800C800, LENGTH = 0x0803E000 - 0x0800C800
  RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 48K
}

_estack = ORIGIN(RAM) + LENGTH(RAM);

SECTIONS
{
  /* First word of the image: VTOR points here. */
  .isr_vector :
  {
    . = ALIGN(4);
    KEEP(*(.isr_vector))
    . = ALIGN(4);
  } > FLASH

  .text :
  {
    . = ALIGN(4);
    *(.text)
    *(.text*)
    *(.glue_7)
    *(.glue_7t)
    *(.eh_frame)
    KEEP(*(.init))
    KEEP(*(.fini))
    . = ALIGN(4);
    _etext = .;
  } > FLASH

  .rodata :
  {
    . = ALIGN(4);
    *(.rodata)
    *(.rodata*)
    . = ALIGN(4);
  } > FLASH

  .ARM.extab :
  {
    *(.ARM.extab* .gnu.linkonce.armextab.*)
  } > FLASH

  .ARM.exidx :
  {
    __exidx_start = .;
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    __exidx_end = .;
  } > FLASH

  .preinit_array :
  {
    PROVIDE_HIDDEN(__preinit_array_start = .);
    KEEP(*(.preinit_array*))
    PROVIDE_HIDDEN(__preinit_array_end = .);
  } > FLASH

  .init_array :
  {
    PROVIDE_HIDDEN(__init_array_start = .);
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array*))
    PROVIDE_HIDDEN(__init_array_end = .);
  } > FLASH

  .fini_array :
  {
    PROVIDE_HIDDEN(__fini_array_start = .);
    KEEP(*(SORT(.fini_array.*)))
    KEEP(*(.fini_array*))
    PROVIDE_HIDDEN(__fini_array_end = .);
  } > FLASH

  /* Initialised data: runs in RAM, loaded from flash by Reset_Handler. */
  _sidata = LOADADDR(.data);
  .data :
  {
    . = ALIGN(4);
    _sdata = .;
    *(.data)
    *(.data*)
    . = ALIGN(4);
    _edata = .;
  } > RAM AT > FLASH

  .bss (NOLOAD) :
  {
    . = ALIGN(4);
    _sbss = .;
    __bss_start__ = _sbss;
    *(.bss)
    *(.bss*)
    *(COMMON)
    . = ALIGN(4);
    _ebss = .;
    __bss_end__ = _ebss;
  } > RAM

  /* Fixed heap: _sbrk never hands out memory beyond _heap_end. */
  ._heap (NOLOAD) :
  {
    . = ALIGN(8);
    _heap_start = .;
    end = .;
    . = . + _Heap_Size;
    . = ALIGN(8);
    _heap_end = .;
  } > RAM

  /* Room kept free for the stack, which grows down from _estack at the top
   * of RAM: counting it here makes the memory-usage figures honest. */
  ._stack (NOLOAD) :
  {
    . = ALIGN(8);
    _sstack = .;
    . = . + _Min_Stack_Size;
    . = ALIGN(8);
  } > RAM

  ASSERT(_estack - _heap_end >= _Min_Stack_Size, "RAM overflow: less than the stack reservation left")

  .ARM.attributes 0 : { *(.ARM.attributes) }
}
