MEMORY
{
  FLASH (rx) : ORIGIN = 0x0800C800, LENGTH = 64K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 48K
}
_estack = ORIGIN(RAM) + LENGTH(RAM);
_sstack = _estack - 1024;
SECTIONS
{
  .isr_vector : { KEEP(*(.isr_vector)) } > FLASH
  .text : { *(.text*) } > FLASH
  .bss (NOLOAD) : { *(.bss*) } > RAM
}
