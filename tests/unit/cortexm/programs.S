@ Small programs for the emulated core's tests, linked like the board image
@ (vector table at 0x0800C800). The fake bus selects the program: a read of
@ SELECT returns its number. LOG records what the code writes; RAISE pends
@ IRQs (one bit each); the handlers log their letter.
  .syntax unified
  .cpu cortex-m3
  .thumb

  .equ SELECT, 0x40000000
  .equ LOG,    0x40000004
  .equ RAISE,  0x40000008
  .equ DONE,   0x4000000C
  .equ RESULT, 0x40000010

  .section .isr_vector, "a"
  .word _estack
  .word reset + 1
  .rept 13
  .word 0
  .endr
  .word systick + 1      @ 15
  .word irq0 + 1         @ 16
  .word irq1 + 1
  .word irq2 + 1
  .word 0x08000100       @ 19: no Thumb bit
  .word tick + 1         @ 20

  .text
  .thumb_func
  .global reset
reset:
  ldr r0, =SELECT
  ldr r0, [r0]
  adr r1, programs
  ldr pc, [r1, r0, lsl #2]
  .align 2
programs:
  .word nested + 1, masked + 1, basepri + 1, sleep + 1, idle + 1
  .word bad_read + 1, undefined + 1, bad_vector + 1, overflow + 1, bad_return + 1
  .word race + 1, race_masked + 1

@ 0: IRQ0 (low) is raised; its handler raises IRQ1 (high: preempts) and IRQ2
@ (low: waits, then tail-chains).
  .thumb_func
nested:
  movs r0, #1
  bl raise
  movs r0, #'M'
  bl log
  b finish

@ 1: PRIMASK holds the interrupt off until cleared.
  .thumb_func
masked:
  cpsid i
  movs r0, #1
  bl raise
  movs r0, #'1'
  bl log
  cpsie i
  movs r0, #'2'
  bl log
  b finish

@ 2: BASEPRI 0x80 holds IRQ0 (0x80) off, lets IRQ1 (0x40) in.
  .thumb_func
basepri:
  movs r0, #0x80
  msr basepri, r0
  movs r0, #3
  bl raise
  movs r0, #'B'
  bl log
  movs r0, #0
  msr basepri, r0
  movs r0, #'Z'
  bl log
  b finish

@ 3: WFI sleeps until the bus's event pends IRQ0.
  .thumb_func
sleep:
  wfi
  movs r0, #'W'
  bl log
  b finish

@ 4: a main loop that polls the bus and waits for IRQ0 to set a flag.
  .thumb_func
idle:
  ldr r4, =flag
  movs r0, #0
  str r0, [r4]
1:
  bl _Z12app_loopPassv
  ldr r0, [r4]
  cmp r0, #0
  beq 1b
  movs r0, #'I'
  bl log
  b finish

  .thumb_func
  .global _Z12app_loopPassv
  .type _Z12app_loopPassv, %function
_Z12app_loopPassv:
  ldr r1, =SELECT
  ldr r1, [r1]
  bx lr
  .size _Z12app_loopPassv, . - _Z12app_loopPassv

@ 5-9: faults.
  .thumb_func
  .global bad_read
  .type bad_read, %function
bad_read:
  ldr r0, =0x30000000
  ldr r0, [r0]
  b finish
  .size bad_read, . - bad_read

  .thumb_func
  .global undefined
  .type undefined, %function
undefined:
  nop
  udf #7
  b finish
  .size undefined, . - undefined

  .thumb_func
bad_vector:
  movs r0, #8
  bl raise
  b finish

  .thumb_func
overflow:
  ldr r0, =_sstack + 16
  mov sp, r0
  movs r0, #1
  bl raise
  b finish

  .thumb_func
bad_return:
  ldr r0, =0xFFFFFFF9
  bx r0

@ 10, 11: main adds one to a word RACE_TURNS times while IRQ4 (the bus's
@ periodic tick) adds one to the same word; RESULT gets the sum. 10 leaves
@ its read-modify-write open to the interrupt, 11 masks it.
  .equ RACE_TURNS, 20000
  .thumb_func
race:
  ldr r5, =shared
  ldr r4, =RACE_TURNS
1:
  ldr r0, [r5]
  adds r0, #1
  str r0, [r5]
  subs r4, #1
  bne 1b
  b race_end

  .thumb_func
race_masked:
  ldr r5, =shared
  ldr r4, =RACE_TURNS
1:
  cpsid i
  ldr r0, [r5]
  adds r0, #1
  str r0, [r5]
  cpsie i
  subs r4, #1
  bne 1b
race_end:
  cpsid i
  ldr r0, [r5]
  ldr r1, =RESULT
  str r0, [r1]
  b finish

  .thumb_func
tick:
  ldr r1, =shared
  ldr r0, [r1]
  adds r0, #1
  str r0, [r1]
  bx lr

  .thumb_func
raise:
  ldr r1, =RAISE
  str r0, [r1]
  bx lr

  .thumb_func
log:
  ldr r1, =LOG
  str r0, [r1]
  bx lr

  .thumb_func
finish:
  ldr r1, =DONE
  str r0, [r1]
1:
  wfi
  b 1b

  .thumb_func
irq0:
  push {lr}
  movs r0, #'A'
  bl log
  ldr r0, =SELECT
  ldr r0, [r0]
  cmp r0, #0
  bne 1f
  movs r0, #6          @ IRQ1 and IRQ2
  bl raise
  movs r0, #'a'
  bl log
1:
  ldr r0, =flag
  movs r1, #1
  str r1, [r0]
  pop {pc}

  .thumb_func
irq1:
  push {lr}
  movs r0, #'B'
  bl log
  pop {pc}

  .thumb_func
irq2:
  push {lr}
  movs r0, #'C'
  bl log
  pop {pc}

  .thumb_func
systick:
  bx lr

  .ltorg

  .bss
  .align 2
flag:
  .word 0
shared:
  .word 0
