/*
 * Moves bytes between the board and the PAN312x in two layers, each bus transfer bracketed by
 * PAN312x_Lock, a DataBegin call, DataEnd and Unlock. Direct register access writes an address
 * byte, then either sends the payload or reads the reply in the same window, and B1 to B4 helpers
 * pack values least significant byte first. The command layer writes a frame and polls the CTS
 * byte in separate windows until the chip stops answering busy. Commands with replies then open
 * one more window that repeats CTS and reads the answer. Properties, operation registers, receive
 * data and firmware ID all use this path.
 */
#include "pan312x_transport.h"

#include <string.h>

#include "pan312x_port.h"

// ---- direct register page -----------------------------------------------------

int PAN312xRaw_Write(const void* buf, int len) {
  // Sends buf as is, with no address byte, and passes back whatever PAN312x_DataWrite returned.
  PAN312x_Lock();
  PAN312x_DataBegin();
  int r = PAN312x_DataWrite(buf, len);
  PAN312x_DataEnd();
  PAN312x_Unlock();
  return r;
}

int PAN312xRaw_WriteAddr(uint8_t adr, const void* buf, int len) {
  PAN312x_Lock();
  PAN312x_DataBeginWrite();
  // The address byte and the payload share one window. If the address byte does not go out, the
  // payload is skipped and that short result is returned in place of len.
  int r = PAN312x_DataWrite(&adr, 1);
  if (r == 1) {
    r = PAN312x_DataWrite(buf, len);
  }
  PAN312x_DataEnd();
  PAN312x_Unlock();
  return r;
}

int PAN312xRaw_ReadAddr(uint8_t adr, void* buf, int len) {
  PAN312x_Lock();
  PAN312x_DataBeginWrite();
  int r = PAN312x_DataWrite(&adr, 1);
  if (r == 1) {
    // Switches to reading inside the window that carried the address; the result is the count of
    // bytes read.
    PAN312x_DataBeginRead();
    r = PAN312x_DataReadLast(buf, len);
  }
  PAN312x_DataEnd();
  PAN312x_Unlock();
  return r;
}

// Multi-byte values travel least significant byte first.
static void pan312x_put_le(uint8_t* dst, uint32_t value, int n) {
  // Value 0x123456 with n of 3 gives 0x56, 0x34, 0x12; bytes above n are dropped.
  for (int i = 0; i < n; i++) {
    dst[i] = (uint8_t)(value >> (8 * i));
  }
}

static uint32_t pan312x_get_le(const uint8_t* src, int n) {
  uint32_t v = 0;
  // The inverse of pan312x_put_le for n up to 4: 0x56, 0x34, 0x12 gives 0x123456.
  for (int i = 0; i < n; i++) {
    v |= (uint32_t)src[i] << (8 * i);
  }
  return v;
}

static int pan312x_raw_write_le(uint8_t adr, uint32_t value, int n) {
  uint8_t b[4];
  pan312x_put_le(b, value, n);
  int r = PAN312xRaw_WriteAddr(adr, b, n);
  // Returns PAN312x_OK only when all n bytes went out. Otherwise it returns the raw result, which
  // after a short transfer is a byte count, not an error code.
  return r == n ? PAN312x_OK : r;
}

static int pan312x_raw_read_le(uint8_t adr, int n) {
  uint8_t b[4] = {0, 0, 0, 0};
  int r = PAN312xRaw_ReadAddr(adr, b, n);
  return r == n ? (int)pan312x_get_le(b, n) : r;
}

int PAN312xRaw_WriteAddrB1(uint8_t adr, uint8_t value) {
  return pan312x_raw_write_le(adr, value, 1);
}
int PAN312xRaw_WriteAddrB2(uint8_t adr, uint16_t value) {
  return pan312x_raw_write_le(adr, value, 2);
}
int PAN312xRaw_WriteAddrB3(uint8_t adr, uint32_t value) {
  return pan312x_raw_write_le(adr, value, 3);
}
int PAN312xRaw_WriteAddrB4(uint8_t adr, uint32_t value) {
  return pan312x_raw_write_le(adr, value, 4);
}
int PAN312xRaw_ReadAddrB1(uint8_t adr) {
  return pan312x_raw_read_le(adr, 1);
}
int PAN312xRaw_ReadAddrB2(uint8_t adr) {
  return pan312x_raw_read_le(adr, 2);
}
int PAN312xRaw_ReadAddrB3(uint8_t adr) {
  return pan312x_raw_read_le(adr, 3);
}

uint32_t PAN312xRaw_ReadAddrB4(uint8_t adr) {
  // Four bytes can exceed INT_MAX, so the value is returned unsigned and the transfer result is
  // dropped; a failed read yields whatever the zeroed buffer holds.
  uint8_t b[4] = {0, 0, 0, 0};
  (void)PAN312xRaw_ReadAddr(adr, b, 4);
  return pan312x_get_le(b, 4);
}

int PAN312xReg_Write(uint8_t reg, const void* buf, int len) {
  // Register numbers become bus addresses through PAN312xReg_Waddr for writes and PAN312xReg_Raddr
  // for reads.
  return PAN312xRaw_WriteAddr(PAN312xReg_Waddr(reg), buf, len);
}
int PAN312xReg_Read(uint8_t reg, void* buf, int len) {
  return PAN312xRaw_ReadAddr(PAN312xReg_Raddr(reg), buf, len);
}
int PAN312xReg_WriteB1(uint8_t reg, uint8_t value) {
  return PAN312xRaw_WriteAddrB1(PAN312xReg_Waddr(reg), value);
}
int PAN312xReg_WriteB2(uint8_t reg, uint16_t value) {
  return PAN312xRaw_WriteAddrB2(PAN312xReg_Waddr(reg), value);
}
int PAN312xReg_WriteB3(uint8_t reg, uint32_t value) {
  return PAN312xRaw_WriteAddrB3(PAN312xReg_Waddr(reg), value);
}
int PAN312xReg_WriteB4(uint8_t reg, uint32_t value) {
  return PAN312xRaw_WriteAddrB4(PAN312xReg_Waddr(reg), value);
}
int PAN312xReg_ReadB1(uint8_t reg) {
  return PAN312xRaw_ReadAddrB1(PAN312xReg_Raddr(reg));
}
int PAN312xReg_ReadB2(uint8_t reg) {
  return PAN312xRaw_ReadAddrB2(PAN312xReg_Raddr(reg));
}
int PAN312xReg_ReadB3(uint8_t reg) {
  return PAN312xRaw_ReadAddrB3(PAN312xReg_Raddr(reg));
}
uint32_t PAN312xReg_ReadB4(uint8_t reg) {
  return PAN312xRaw_ReadAddrB4(PAN312xReg_Raddr(reg));
}

void PAN312x_Write(uint8_t addr, uint8_t data) {
  (void)PAN312xReg_WriteB1(addr, data);
}
void PAN312x_Read(uint8_t addr, uint8_t* data) {
  (void)PAN312xReg_Read(addr, data, 1);
}

void PAN312x_Write_Fifo(const void* buffer, uint8_t size) {
  // A size of 0 or above RF_BUFFER_SIZE_MAX does nothing and reports no error.
  if (size >= 1 && size <= RF_BUFFER_SIZE_MAX) {
    (void)PAN312xReg_Write(PAN312X_REG_FIFO, buffer, size);
  }
}

void PAN312x_Read_Fifo(uint8_t* buffer, uint8_t size) {
  if (size >= 1 && size <= RF_BUFFER_SIZE_MAX) {
    (void)PAN312xReg_Read(PAN312X_REG_FIFO, buffer, size);
  }
}

void PAN312x_ReadInvalidData(void) {
  // Reads into a stack buffer and throws the bytes away; the chip-side read is the only effect.
  uint8_t dropped[PAN312X_INVALID_DATA_LEN];
  (void)PAN312xReg_Read(PAN312X_REG_INVALID_DATA, dropped, PAN312X_INVALID_DATA_LEN);
}

// ---- command layer ---------------------------------------------------------------

// One CTS poll window: 0x44 out, one byte in, with interrupts masked for
// the window alone. Returns 1 (the byte count) on a complete transfer.
static int pan312x_cts_window(uint8_t* cts) {
  // *cts is zeroed before the transfer, so a failed window never leaves it unset.
  static const uint8_t kCts = COMMADN_CTS;
  *cts = 0;
  PAN312x_Lock();
  PAN312x_DataBegin();
  int r = PAN312x_DataWrite(&kCts, 1);
  if (r == 1) {
    r = PAN312x_DataRead(cts, 1);
  }
  PAN312x_DataEnd();
  PAN312x_Unlock();
  return r;
}

int __PAN312xCmd_WaitCts__(void) {
  // Each poll runs in its own window with no delay between polls, so the wait lasts at most
  // PAN312X_CMD_CTS_POLL_MAX windows. A failed transfer returns its result, a clear PRESENT bit
  // returns PAN312x_CTS_ERROR, and a clear BUSY bit returns PAN312x_OK.
  for (uint16_t poll = 0; poll < PAN312X_CMD_CTS_POLL_MAX; poll++) {
    uint8_t cts;
    int r = pan312x_cts_window(&cts);
    if (r != 1) {
      return r;
    }
    if ((cts & PAN312X_CTS_PRESENT) == 0) {
      return PAN312x_CTS_ERROR;
    }
    if ((cts & PAN312X_CTS_BUSY) == 0) {
      return PAN312x_OK;
    }
  }
  // A chip stuck busy must not keep the board here for ever.
  return PAN312x_TIMEOUT;
}

// Interrupts are masked for each chip-select window on its own (the frame,
// every CTS poll, the reply), never across a whole command: a chip that
// answers busy for a while must not hold the tick off, and no handler
// touches the bus between the windows.
int __PAN312xCmd_Write__(const void* wbuf, int wlen) {
  PAN312x_Lock();
  PAN312x_DataBeginWrite();
  int r = PAN312x_DataWrite(wbuf, wlen);
  PAN312x_DataEnd();
  PAN312x_Unlock();
  if (r != wlen) {
    return r;
  }
  r = __PAN312xCmd_WaitCts__();
  // Success returns wlen, not PAN312x_OK, so callers compare the result against their frame
  // length.
  return r == PAN312x_OK ? wlen : r;
}

int __PAN312xCmd_Write(const void* wbuf, int wlen) {
  return __PAN312xCmd_Write__(wbuf, wlen);
}

int __PAN312xCmd_WriteRead(const void* wbuf, int wlen, void* rbuf, int rlen) {
  static const uint8_t kCts = COMMADN_CTS;
  int r = __PAN312xCmd_Write__(wbuf, wlen);
  if (r != wlen) {
    return r;
  }
  PAN312x_Lock();
  PAN312x_DataBeginWrite();
  // The reply window opens only after CTS has reported not busy. The repeated CTS byte is read but
  // not checked, and success returns rlen.
  r = PAN312x_DataWrite(&kCts, 1);
  if (r == 1) {
    uint8_t cts;  // the reply window repeats the CTS byte first
    r = PAN312x_DataReadNonLast(&cts, 1);
    if (r == 1) {
      r = PAN312x_DataReadLast(rbuf, rlen);
    }
  }
  PAN312x_DataEnd();
  PAN312x_Unlock();
  return r;
}

int PAN312x_CheckCts(void) {
  uint8_t cts;
  if (pan312x_cts_window(&cts) != 1) {
    return PAN312x_IO_ERROR;
  }
  // __PAN312xCmd_WaitCts__ tests PRESENT and BUSY as separate bits, but this check needs the
  // masked byte to equal PAN312X_CTS_READY exactly.
  return (cts & PAN312X_CTS_MASK) == PAN312X_CTS_READY ? PAN312x_OK : PAN312x_CTS_ERROR;
}

void PAN312x_WaitCtsOk(void) {
  for (uint16_t poll = 0; poll < PAN312X_CMD_CTS_POLL_MAX; poll++) {
    int r = PAN312x_CheckCts();
    // Stops early on ready or on a bus failure. After PAN312X_CMD_CTS_POLL_MAX other answers it
    // returns anyway, and the caller cannot tell which case happened.
    if (r == PAN312x_OK || r == PAN312x_IO_ERROR) {
      return;
    }
  }
}

int PAN312x_Set_Property(uint16_t group, uint8_t num_value, const void* value) {
  if (num_value > PAN312X_CMD_DATA_MAX) {
    return PAN312x_ERROR;
  }
  uint8_t frame[PAN312X_CMD_FRAME_MAX];
  // The frame is the command, the group's high byte, the group's low byte, then num_value bytes of
  // value. Group 0x0123 goes out as 0x01, 0x23, big-endian, while the values are little-endian.
  // With num_value of 0 only the header is sent and value is never read.
  frame[0] = COMMAND_SET_PROPERTY;
  frame[1] = (uint8_t)(group >> 8);
  frame[2] = (uint8_t)group;
  if (num_value > 0) {
    memcpy(&frame[PAN312X_CMD_HEADER_LEN], value, num_value);
  }
  const int wlen = PAN312X_CMD_HEADER_LEN + num_value;
  int r = __PAN312xCmd_Write(frame, wlen);
  return r == wlen ? PAN312x_OK : r;
}

static int pan312x_set_property_le(uint16_t group, uint32_t value, int n) {
  uint8_t b[4];
  pan312x_put_le(b, value, n);
  return PAN312x_Set_Property(group, (uint8_t)n, b);
}

int PAN312x_Set_PropertyB1(uint16_t group, uint8_t value) {
  return pan312x_set_property_le(group, value, 1);
}
int PAN312x_Set_PropertyB2(uint16_t group, uint16_t value) {
  return pan312x_set_property_le(group, value, 2);
}
int PAN312x_Set_PropertyB3(uint16_t group, uint32_t value) {
  return pan312x_set_property_le(group, value, 3);
}
int PAN312x_Set_PropertyB4(uint16_t group, uint32_t value) {
  return pan312x_set_property_le(group, value, 4);
}

int PAN312x_Get_Property(uint16_t group, uint8_t num_value, void* value) {
  // Here the count comes before the group, whereas in PAN312x_Set_Property the group follows the
  // command directly.
  const uint8_t frame[4] = {COMMAND_GET_PROPERTY, num_value, (uint8_t)(group >> 8), (uint8_t)group};
  int r = __PAN312xCmd_WriteRead(frame, sizeof(frame), value, num_value);
  return r == num_value ? PAN312x_OK : r;
}

static int pan312x_get_property_le(uint16_t group, int n) {
  uint8_t b[4] = {0, 0, 0, 0};
  int r = PAN312x_Get_Property(group, (uint8_t)n, b);
  // Returns the value or the error result; PAN312xProp_Read tells them apart by sign.
  return r == PAN312x_OK ? (int)pan312x_get_le(b, n) : r;
}

int PAN312x_Get_PropertyB1(uint16_t group) {
  return pan312x_get_property_le(group, 1);
}
int PAN312x_Get_PropertyB2(uint16_t group) {
  return pan312x_get_property_le(group, 2);
}
int PAN312x_Get_PropertyB3(uint16_t group) {
  return pan312x_get_property_le(group, 3);
}

uint32_t PAN312x_Get_PropertyB4(uint16_t group) {
  uint8_t b[4] = {0, 0, 0, 0};
  (void)PAN312x_Get_Property(group, 4, b);
  return pan312x_get_le(b, 4);
}

void PAN312x_System_Ctrl(PAN312xSysCtrl ctrl) {
  (void)PAN312x_Set_PropertyB1(PROPERTY_ADDR_SYS_CTRL0, ctrl);
}

// ---- operation registers ---------------------------------------------------------

int PAN312x_OpRegister(uint8_t op_reg_flag, uint16_t addr, void* buf, int len) {
  uint8_t frame[PAN312X_CMD_FRAME_MAX + 1];
  frame[0] = COMMAND_OP_REGISTER;
  frame[2] = (uint8_t)addr;
  if (op_reg_flag & OP_REG_FLAG_READ_INFO) {
    // The info read sends only the header, with the flag byte set to READ_INFO alone, so any other
    // flags and the high address bits are dropped. It reads exactly PAN312X_INFO_WORD_LEN bytes,
    // however large len is.
    frame[1] = OP_REG_FLAG_READ_INFO;
    if (len < PAN312X_INFO_WORD_LEN) {
      return PAN312x_ERROR;
    }
    int r = __PAN312xCmd_WriteRead(frame, PAN312X_CMD_HEADER_LEN, buf, PAN312X_INFO_WORD_LEN);
    return r == PAN312X_INFO_WORD_LEN ? PAN312x_OK : r;
  }
  // Each frame carries at most one chunk.
  if (len < 0 || len > PAN312X_CMD_DATA_MAX) {
    return PAN312x_ERROR;
  }
  // frame[2] holds only the low eight address bits, so the high bits share the flag byte, masked
  // to PAN312X_OP_REG_ADDR_HIGH_MSK.
  frame[1] = (uint8_t)((op_reg_flag & PAN312X_OP_REG_FLAGS_MSK) |
                       ((addr >> 8) & PAN312X_OP_REG_ADDR_HIGH_MSK));
  if (op_reg_flag & OP_REG_FLAG_WRITE) {
    if (len > 0) {
      memcpy(&frame[PAN312X_CMD_HEADER_LEN], buf, (size_t)len);
    }
    const int wlen = PAN312X_CMD_HEADER_LEN + len;
    int r = __PAN312xCmd_Write(frame, wlen);
    return r == wlen ? PAN312x_OK : r;
  }
  // A read request ends with the byte count, one byte past the header. With len of 0 it asks for
  // nothing and reads nothing.
  frame[PAN312X_CMD_HEADER_LEN] = (uint8_t)len;
  int r = __PAN312xCmd_WriteRead(frame, PAN312X_CMD_HEADER_LEN + 1, buf, len);
  return r == len ? PAN312x_OK : r;
}

// Splits a block into frames of at most PAN312X_CMD_DATA_MAX bytes. The data
// space address wraps at 256, the extended one is carried as 16 bits.
static int pan312x_op_block(uint8_t flags, uint16_t addr, bool wrap8, uint8_t* buff, int len) {
  // A failure ends the loop with the earlier chunks already transferred. A len of 0 or less sends
  // nothing and is returned unchanged.
  int remaining = len;
  while (remaining > 0) {
    const int chunk = remaining <= PAN312X_CMD_DATA_MAX ? remaining : PAN312X_CMD_DATA_MAX;
    int r = PAN312x_OpRegister(flags, addr, buff, chunk);
    if (r != PAN312x_OK) {
      return r;
    }
    buff += chunk;
    addr = (uint16_t)(addr + chunk);
    if (wrap8) {
      // Data-space addresses wrap at 256: a chunk that starts at 0xF0 and runs past 0xFF moves the
      // next chunk to (0xF0 + chunk) & 0xFF. Xdata addresses wrap only at 0x10000, through the
      // uint16_t cast.
      addr &= 0xFFu;
    }
    remaining -= chunk;
  }
  return len;
}

// The GET flags are the SET flags without OP_REG_FLAG_WRITE, which PAN312x_OpRegister tests to
// pick the read path; OP_REG_FLAG_XDATA selects the 16-bit space.
static constexpr uint8_t PAN312X_FLAGS_SET_XDATA =
    OP_REG_FLAG_INC_ADDR | OP_REG_FLAG_WRITE | OP_REG_FLAG_XDATA;
static constexpr uint8_t PAN312X_FLAGS_GET_XDATA = OP_REG_FLAG_INC_ADDR | OP_REG_FLAG_XDATA;
static constexpr uint8_t PAN312X_FLAGS_SET_DATA = OP_REG_FLAG_INC_ADDR | OP_REG_FLAG_WRITE;
static constexpr uint8_t PAN312X_FLAGS_GET_DATA = OP_REG_FLAG_INC_ADDR;

int PAN312x_SetXdatas(uint16_t addr, const void* buff, int len) {
  // The write path only reads the buffer.
  return pan312x_op_block(PAN312X_FLAGS_SET_XDATA, addr, false,
                          const_cast<uint8_t*>(static_cast<const uint8_t*>(buff)), len);
}
int PAN312x_GetXdatas(uint16_t addr, void* buff, int len) {
  return pan312x_op_block(PAN312X_FLAGS_GET_XDATA, addr, false, static_cast<uint8_t*>(buff), len);
}
int PAN312x_SetDatas(uint8_t addr, const void* buff, int len) {
  return pan312x_op_block(PAN312X_FLAGS_SET_DATA, addr, true,
                          const_cast<uint8_t*>(static_cast<const uint8_t*>(buff)), len);
}
int PAN312x_GetDatas(uint8_t addr, void* buff, int len) {
  return pan312x_op_block(PAN312X_FLAGS_GET_DATA, addr, true, static_cast<uint8_t*>(buff), len);
}

int PAN312x_SetXdata(uint16_t addr, uint8_t value) {
  int r = PAN312x_SetXdatas(addr, &value, 1);
  return r == 1 ? PAN312x_OK : r;
}
int PAN312x_SetData(uint8_t addr, uint8_t value) {
  int r = PAN312x_SetDatas(addr, &value, 1);
  return r == 1 ? PAN312x_OK : r;
}
int PAN312x_GetXdata(uint16_t addr) {
  uint8_t v = 0;
  // Returns the byte, 0 to 255, on success; any failure comes back as PAN312x_ERROR, not the
  // underlying code.
  return PAN312x_GetXdatas(addr, &v, 1) == 1 ? v : (int)PAN312x_ERROR;
}
int PAN312x_GetData(uint8_t addr) {
  uint8_t v = 0;
  return PAN312x_GetDatas(addr, &v, 1) == 1 ? v : (int)PAN312x_ERROR;
}

int PAN312x_GetInfoDatas(uint8_t addr, void* buff, int len) {
  // Words only: an odd or negative count is refused rather than half-filled.
  if (len < 0 || (len % PAN312X_INFO_WORD_LEN) != 0) {
    return PAN312x_ERROR;
  }
  uint8_t* p = static_cast<uint8_t*>(buff);
  // Info addresses count words, not bytes. Word i is read from addr + i, which wraps at 256
  // through the uint8_t cast, into the bytes starting at i * PAN312X_INFO_WORD_LEN.
  for (int i = 0; i < len / PAN312X_INFO_WORD_LEN; i++) {
    int r = PAN312x_OpRegister(OP_REG_FLAG_READ_INFO, (uint8_t)(addr + i),
                               p + i * PAN312X_INFO_WORD_LEN, PAN312X_INFO_WORD_LEN);
    if (r != PAN312x_OK) {
      return r;
    }
  }
  return len;
}

int PAN312x_GetInfoData(uint8_t addr) {
  uint8_t b[PAN312X_INFO_WORD_LEN] = {0, 0};
  if (PAN312x_GetInfoDatas(addr, b, PAN312X_INFO_WORD_LEN) != PAN312X_INFO_WORD_LEN) {
    return PAN312x_ERROR;
  }
  return (int)pan312x_get_le(b, PAN312X_INFO_WORD_LEN);
}

// Both helpers drop the result and work on the 16-bit xdata space in frames of at most
// PAN312X_CMD_DATA_MAX bytes.
void PAN312x_Set_OP_Reg(uint16_t addr, uint8_t num_value, const uint8_t* value) {
  (void)PAN312x_SetXdatas(addr, value, num_value);
}
void PAN312x_Get_OP_Reg(uint16_t addr, uint8_t num_value, uint8_t* value) {
  (void)PAN312x_GetXdatas(addr, value, num_value);
}

int PAN312x_Get_RxDataByCmd(void* data, uint8_t length) {
  static const uint8_t kCmd = COMMAND_GET_RXDATA;
  int r = __PAN312xCmd_WriteRead(&kCmd, 1, data, length);
  // Sends the one-byte command and reads length bytes of reply; success needs all of them.
  return r == length ? PAN312x_OK : r;
}

int __PAN312x_Get_FwIdReply(uint8_t* tmp) {
  static const uint8_t kCmd = COMMAND_GET_FWID;
  int r = __PAN312xCmd_WriteRead(&kCmd, 1, tmp, PAN312X_FWID_REPLY_LEN);
  // Both firmware queries share this reply: bytes 0 and 1 hold the ID, and bytes 2 and 3 hold the
  // packed build word.
  return r == PAN312X_FWID_REPLY_LEN ? PAN312x_OK : r;
}

int PAN312x_Get_FwId(uint16_t* fwid) {
  uint8_t tmp[PAN312X_FWID_REPLY_LEN] = {0, 0, 0, 0};
  int r = __PAN312x_Get_FwIdReply(tmp);
  // *fwid is written only on success, so it keeps its old value when the query fails.
  if (r == PAN312x_OK) {
    *fwid = (uint16_t)pan312x_get_le(tmp, 2);
  }
  return r;
}

int PAN312x_Get_FwBuildTime(PAN312xFwBuildTime* build_time) {
  uint8_t tmp[PAN312X_FWID_REPLY_LEN] = {0, 0, 0, 0};
  int r = __PAN312x_Get_FwIdReply(tmp);
  if (r != PAN312x_OK) {
    return r;
  }
  const uint16_t w = (uint16_t)pan312x_get_le(&tmp[2], 2);
  build_time->ymdh = w;
  // Year, month and day come from fixed bit fields of w, and the hour from its low bits; each adds
  // its base where one is given, and ymdh keeps the raw word.
  build_time->year = (uint16_t)(PAN312X_BUILD_YEAR_BASE + (w >> PAN312X_BUILD_YEAR_SHIFT));
  build_time->month = (uint8_t)((w >> PAN312X_BUILD_MONTH_SHIFT) & PAN312X_BUILD_MONTH_MSK);
  build_time->day = (uint8_t)((w >> PAN312X_BUILD_DAY_SHIFT) & PAN312X_BUILD_DAY_MSK);
  build_time->hour = (uint8_t)((w & PAN312X_BUILD_HOUR_MSK) + PAN312X_BUILD_HOUR_BASE);
  return PAN312x_OK;
}

// ---- read-modify-write helpers ---------------------------------------------------

bool PAN312xProp_Read(uint16_t addr, uint8_t* value) {
  int v = PAN312x_Get_PropertyB1(addr);
  // A negative result means failure and leaves *value untouched.
  if (v < 0) {
    return false;
  }
  *value = (uint8_t)v;
  return true;
}

void PAN312xProp_Write(uint16_t addr, uint8_t value) {
  (void)PAN312x_Set_PropertyB1(addr, value);
}

void PAN312xProp_Modify(uint16_t addr, uint8_t clearMask, uint8_t setBits) {
  uint8_t v;
  if (PAN312xProp_Read(addr, &v)) {
    // A failed read skips the write, and no lock spans the read and the write. With v 0xA5,
    // clearMask 0x0F and setBits 0x03, the result is (0xA5 & 0xF0) | 0x03 = 0xA3.
    PAN312xProp_Write(addr, (uint8_t)((v & (uint8_t)~clearMask) | setBits));
  }
}

void PAN312xProp_SetField(uint16_t addr, uint8_t msk, uint8_t pos, uint8_t value) {
  // value is shifted to pos and masked, so bits beyond the field are dropped. With msk 0x30 and
  // pos 4, value 2 gives 0x20, but value 5 gives 0x50 & 0x30 = 0x10.
  PAN312xProp_Modify(addr, msk, (uint8_t)((value << pos) & msk));
}

void PAN312xXdata_Modify(uint16_t addr, uint8_t clearMask, uint8_t setBits) {
  int v = PAN312x_GetXdata(addr);
  // The same read-then-write as PAN312xProp_Modify, on an xdata byte; a failed read leaves the
  // byte unchanged.
  if (v >= 0) {
    (void)PAN312x_SetXdata(addr, (uint8_t)((v & (uint8_t)~clearMask) | setBits));
  }
}

void PAN312xReg_Modify(uint8_t reg, uint8_t clearMask, uint8_t setBits) {
  int v = PAN312xReg_ReadB1(reg);
  if (v >= 0) {
    (void)PAN312xReg_WriteB1(reg, (uint8_t)((v & (uint8_t)~clearMask) | setBits));
  }
}

void PAN312xReg_SelectPage(uint8_t page) {
  (void)PAN312xReg_WriteB1(PAN312X_REG_R005, page);
}
