// PAN312x transport: direct register windows and the command protocol with
// its clear-to-send (CTS) handshake. Every other driver file talks to the
// chip only through these operations.
#pragma once

#include <stdint.h>

#include "pan312x_regs.h"
#include "pan312x_types.h"

// CTS polls of one command before it gives up with PAN312x_TIMEOUT (about
// 10 ms at 4.5 MHz; a healthy chip answers within a few polls).
static constexpr uint16_t PAN312X_CMD_CTS_POLL_MAX = 2000;

typedef enum : uint8_t {
  OP_REG_FLAG_READ = 0x00,
  OP_REG_FLAG_DATA = 0x00,
  OP_REG_FLAG_XDATA = 0x10,
  OP_REG_FLAG_WRITE = 0x20,
  OP_REG_FLAG_READ_INFO = 0x40,
  OP_REG_FLAG_INC_ADDR = 0x80,
} PAN312xOpRegFlag;

static constexpr uint8_t PAN312X_OP_REG_FLAGS_MSK = 0xF0;
static constexpr uint8_t PAN312X_OP_REG_ADDR_HIGH_MSK = 0x07;
static constexpr uint8_t PAN312X_INFO_WORD_LEN = 2;

typedef enum : uint8_t {
  SYS_CTRL_IDLE_IF_POSSIBLE = 0x80,
  SYS_CTRL_SLEEP_TIMER_ENABLE = 0x40,
  SYS_CTRL_AUTO_CLEAR_STATUS = 0x20,
} PAN312xSysCtrl;

typedef struct {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint16_t ymdh;  // the packed word as read
} PAN312xFwBuildTime;

// ---- direct register page (each a locked chip-select window) ---------------

int PAN312xRaw_Write(const void* buf, int len);
int PAN312xRaw_WriteAddr(uint8_t adr, const void* buf, int len);
int PAN312xRaw_ReadAddr(uint8_t adr, void* buf, int len);
int PAN312xRaw_WriteAddrB1(uint8_t adr, uint8_t value);
int PAN312xRaw_WriteAddrB2(uint8_t adr, uint16_t value);
int PAN312xRaw_WriteAddrB3(uint8_t adr, uint32_t value);
int PAN312xRaw_WriteAddrB4(uint8_t adr, uint32_t value);
int PAN312xRaw_ReadAddrB1(uint8_t adr);
int PAN312xRaw_ReadAddrB2(uint8_t adr);
int PAN312xRaw_ReadAddrB3(uint8_t adr);
uint32_t PAN312xRaw_ReadAddrB4(uint8_t adr);

int PAN312xReg_Write(uint8_t reg, const void* buf, int len);
int PAN312xReg_Read(uint8_t reg, void* buf, int len);
int PAN312xReg_WriteB1(uint8_t reg, uint8_t value);
int PAN312xReg_WriteB2(uint8_t reg, uint16_t value);
int PAN312xReg_WriteB3(uint8_t reg, uint32_t value);
int PAN312xReg_WriteB4(uint8_t reg, uint32_t value);
int PAN312xReg_ReadB1(uint8_t reg);
int PAN312xReg_ReadB2(uint8_t reg);
int PAN312xReg_ReadB3(uint8_t reg);
uint32_t PAN312xReg_ReadB4(uint8_t reg);

void PAN312x_Write(uint8_t addr, uint8_t data);
void PAN312x_Read(uint8_t addr, uint8_t* data);

// FIFO transfers of 1..RF_BUFFER_SIZE_MAX bytes; other sizes are skipped.
void PAN312x_Write_Fifo(const void* buffer, uint8_t size);
void PAN312x_Read_Fifo(uint8_t* buffer, uint8_t size);
void PAN312x_ReadInvalidData(void);

// ---- command layer -----------------------------------------------------------

int __PAN312xCmd_WaitCts__(void);
int __PAN312xCmd_Write__(const void* wbuf, int wlen);
int __PAN312xCmd_Write(const void* wbuf, int wlen);
int __PAN312xCmd_WriteRead(const void* wbuf, int wlen, void* rbuf, int rlen);
int PAN312x_CheckCts(void);
void PAN312x_WaitCtsOk(void);

int PAN312x_Set_Property(uint16_t group, uint8_t num_value, const void* value);
int PAN312x_Set_PropertyB1(uint16_t group, uint8_t value);
int PAN312x_Set_PropertyB2(uint16_t group, uint16_t value);
int PAN312x_Set_PropertyB3(uint16_t group, uint32_t value);
int PAN312x_Set_PropertyB4(uint16_t group, uint32_t value);
int PAN312x_Get_Property(uint16_t group, uint8_t num_value, void* value);
int PAN312x_Get_PropertyB1(uint16_t group);
int PAN312x_Get_PropertyB2(uint16_t group);
int PAN312x_Get_PropertyB3(uint16_t group);
uint32_t PAN312x_Get_PropertyB4(uint16_t group);
void PAN312x_System_Ctrl(PAN312xSysCtrl ctrl);

int PAN312x_OpRegister(uint8_t op_reg_flag, uint16_t addr, void* buf, int len);
int PAN312x_SetXdatas(uint16_t addr, const void* buff, int len);
int PAN312x_GetXdatas(uint16_t addr, void* buff, int len);
int PAN312x_SetDatas(uint8_t addr, const void* buff, int len);
int PAN312x_GetDatas(uint8_t addr, void* buff, int len);
int PAN312x_SetXdata(uint16_t addr, uint8_t value);
int PAN312x_SetData(uint8_t addr, uint8_t value);
int PAN312x_GetXdata(uint16_t addr);
int PAN312x_GetData(uint8_t addr);
int PAN312x_GetInfoDatas(uint8_t addr, void* buff, int len);
int PAN312x_GetInfoData(uint8_t addr);
void PAN312x_Set_OP_Reg(uint16_t addr, uint8_t num_value, const uint8_t* value);
void PAN312x_Get_OP_Reg(uint16_t addr, uint8_t num_value, uint8_t* value);

int PAN312x_Get_RxDataByCmd(void* data, uint8_t length);
int __PAN312x_Get_FwIdReply(uint8_t* tmp);
int PAN312x_Get_FwId(uint16_t* fwid);
int PAN312x_Get_FwBuildTime(PAN312xFwBuildTime* build_time);

// ---- read-modify-write helpers used across the driver -----------------------
// A failed read leaves the register alone rather than writing back a value
// made from an error code.

bool PAN312xProp_Read(uint16_t addr, uint8_t* value);
void PAN312xProp_Write(uint16_t addr, uint8_t value);
// new = (old & ~clearMask) | setBits
void PAN312xProp_Modify(uint16_t addr, uint8_t clearMask, uint8_t setBits);
// One field: value is masked to the field.
void PAN312xProp_SetField(uint16_t addr, uint8_t msk, uint8_t pos, uint8_t value);
void PAN312xXdata_Modify(uint16_t addr, uint8_t clearMask, uint8_t setBits);
void PAN312xReg_Modify(uint8_t reg, uint8_t clearMask, uint8_t setBits);
void PAN312xReg_SelectPage(uint8_t page);
