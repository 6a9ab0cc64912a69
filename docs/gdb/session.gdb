# gdb-multiarch -x docs/gdb/session.gdb build/firmware/rfkit_app.elf
# (add -tui for the terminal UI). The simulator runs with --gdb B:3333.
set pagination off
target extended-remote :3333
break rfRx_callback
continue
