#include "radio_service.h"

#include <stdio.h>
#include <string.h>

#include "delay.h"
#include "pan312x.h"
#include "rf_port_pins.h"

const rdModuleParams_ts rdDeviationParams[MAX_RF_BAUDRATE_COUNT] = {
    {2400, 1200, 1200},     {10000, 10000, 10000},    {50000, 25000, 25000},
    {100000, 50000, 50000}, {200000, 100000, 100000}, {500000, 250000, 250000},
};

const uint8_t powerValueList[RF_TX_PWR_MAX_COUNT] = {
    POWER_20dBm,  POWER_19dBm,  POWER_18dBm,  POWER_17dBm,  POWER_16dBm,  POWER_15dBm,
    POWER_14dBm,  POWER_13dBm,  POWER_12dBm,  POWER_11dBm,  POWER_10dBm,  POWER_9dBm,
    POWER_8dBm,   POWER_7dBm,   POWER_6dBm,   POWER_5dBm,   POWER_4dBm,   POWER_3dBm,
    POWER_2dBm,   POWER_1dBm,   POWER_0dBm,   POWER_N1dBm,  POWER_N2dBm,  POWER_N3dBm,
    POWER_N4dBm,  POWER_N5dBm,  POWER_N6dBm,  POWER_N7dBm,  POWER_N8dBm,  POWER_N9dBm,
    POWER_N10dBm, POWER_N11dBm, POWER_N12dBm, POWER_N13dBm, POWER_N14dBm, POWER_N15dBm,
    POWER_N16dBm, POWER_N17dBm, POWER_N18dBm, POWER_N19dBm, POWER_N20dBm,
};

PAN312xRadioInit RadioInit = {
    433920000,       // FrequencyBase
    0,               // FrequencyStep
    0,               // FrequencyChannelNumber
    MOD_2FSK,        // ModulationSelect
    10000,           // DataRate
    5000,            // TxDeviation
    5000,            // RxDeviation
    POWER_LDO_0603,  // PowerSelect
    POWER_20dBm,     // Power
};

PAN312xCrcInit CrcInit = {
    CRC_MODE_16_BIT,          // CrcMode
    0x8005,                   // CrcPolynomial
    0xFFFF,                   // CrcSeed
    CRC_BIT_ORDER_MSB_FIRST,  // CrcBitOrder
    CRC_BYTE_MSB_FIRST,       // CrcByteSwap
    CRC_RANGE_WHOLE_PAYLOAD,  // CrcRange
    S_DISABLE,                // CrcBitInv
    CRC_ENABLE,               // CrcState
};

PAN312xPacketInit PacketInit = {
    8,                               // PreambleLength
    PREAMBLE_0101,                   // PreambleSeclect
    0,                               // NonStandardPreamblePattern
    4,                               // SyncwordLength
    0x2DD42DD4,                      // SyncwordPattern
    MANCHESTER_ZeroToTwo,            // PreambleManchesterMode
    S_DISABLE,                       // PreambleManchester
    MANCHESTER_ZeroToTwo,            // SyncwordManchesterMode
    S_DISABLE,                       // SyncwordManchester
    MANCHESTER_ZeroToTwo,            // PayloadManchesterMode
    S_DISABLE,                       // PayloadManchester
    FEC_HAMING_DISABLE,              // FecEncoding
    WHITENING_DISABLE,               // WhiteningPattern
    DATA_MODE_PACKET,                // DataMode
    PAYLOAD_BIT_ORDER_MSB_FIRST,     // PayloadBitOrder
    S_DISABLE,                       // NodeIdState
    0,                               // TxNodeIdLength
    0,                               // TxNodeIdValue
    NODE_ID_POSITION_BEFORE_LENGHT,  // RxNodeIdPos
    0,                               // RxNodeIdLength
    0,                               // PacketFilterCtrl
    0,                               // PacketFilterMask
    0,                               // PacketFilterPat1Value
    0,                               // PacketFilterPat2Value
    0,                               // PacketFilterPat3Value
    VARIABLE_PACKET_TYPE,            // PacketType
    FCS_TYPE_802154_CRC32,           // FcsType
    FEC_802154_DISABLE,              // Fec802154Type
    S_DISABLE,                       // InterleavingState
    0,                               // DualSyncWordPattern
    S_DISABLE,                       // AckCheckState
    0,                               // AckTxByte
    0,                               // AckCheckByte
};

static uint32_t rf_handle = 0;
static uint8_t rf_workProcess = RF_PRC_IDLE;
static volatile bool rf_ifq = false;
// The sensitivity test reroutes the demodulator to chip pins; only a full
// re-initialisation brings packet reception back.
static bool rf_directRxActive = false;
static rfRxCallBack rxCb = nullptr;
// Between the start of a transmission and its done event (or whatever cut it).
static bool rf_txBusy = false;
// Between the start of a transmission and the chip's interrupt that ends it:
// read by the tick, so it stops where the packet does, not where the main
// loop gets round to the done event.
static volatile bool rf_onAir = false;
// The last carrier asked for could not be tuned: nothing goes on the air
// until a carrier the chip can tune is set.
static bool rf_carrierInvalid = false;
// The unmodulated carrier is on (re-entered after a reprogramming).
static bool rf_carrierOn = false;
// The chip is in sleep and takes nothing but a wake-up.
static bool rf_chipAsleep = false;
// A good frame the chip had taken in when a transmission took it out of
// receive: kept here and handed on once the transmission is over.
static bool rf_rxHeld = false;
static rfRxPacket_ts rf_rxHeldPacket;
static int8_t rfTxPower = 0;
static uint8_t chipType = 0;

static constexpr uint32_t RF_INIT_SETTLE_MS = 10;
static constexpr uint32_t RF_WAKEUP_SETTLE_MS = 10;
// With no chip the board idles here for good; the wait keeps the clock and
// the interrupts running.
static constexpr uint32_t RF_HALT_IDLE_MS = 100;
static constexpr uint16_t RF_NO_CHIP_FWID = 0;

static constexpr uint16_t RF_SENSITIVITY_DATA_PIN = PAN312x_GPIO_PIN_0;
static constexpr uint16_t RF_SENSITIVITY_CLK_PIN = PAN312x_GPIO_PIN_2;

static void myRadio_deliver(uint8_t status, const rfRxPacket_ts* packet);

static bool myRadio_ready(void) {
  return rf_handle != 0;
}

void myRadio_delay(uint32_t time_ms) {
  delay1ms(time_ms);
}

void rfPortPinsCallback(uint8_t index) {
  (void)index;
  rf_ifq = true;
  rf_onAir = false;  // in transmit the only event enabled is the done
}

static void myRadio_halt(void) {
  for (;;) {
    myRadio_delay(RF_HALT_IDLE_MS);
  }
}

// Packet configuration codes from the packet and CRC records.
static void myRadio_packetConfig(void) {
  if (PacketInit.PacketType == FIXED_PACKET_TYPE) {
    if (CrcInit.CrcState == CRC_ENABLE) {
      PAN312x_Set_TxPacket_Config(TxFixedPackedCrcEnable);
      PAN312x_Set_RxPacket_Config(RxFixedPackedCrcEnable);
    } else {
      PAN312x_Set_TxPacket_Config(TxFixedPackedCrcDisable);
      PAN312x_Set_RxPacket_Config(RxFixedPackedCrcDisable);
    }
    return;
  }
  if (RadioInit.PowerSelect == POWER_DCDC_0402 || RadioInit.PowerSelect == POWER_DCDC_0603) {
    PAN312x_DCDC_Enable();
  }
  if (CrcInit.CrcState == CRC_ENABLE) {
    if (CrcInit.CrcBitInv == S_ENABLE) {
      PAN312x_Set_RxPacket_Config(RxVariablePackedCrcBitInvCrcEnable);
    } else {
      PAN312x_Set_RxPacket_Config(RxVariablePackedCrcEnable);
      PAN312x_Set_TxPacket_Config(TxVariablePackedCrcEnable);
    }
  } else {
    PAN312x_Set_RxPacket_Config(RxVariablePackedCrcDisable);
    PAN312x_Set_TxPacket_Config(TxVariablePackedCrcDisable);
  }
}

void myRadio_init(int agr0, void* agr1_ptr) {
  rf_directRxActive = false;  // the reset below ends any direct receive
  rf_rxHeld = false;          // packet work is over: a test mode or a new start
  rf_txBusy = false;
  rf_onAir = false;
  rf_carrierOn = false;
  rf_chipAsleep = false;  // the reset below wakes it
  (void)agr0;
  rf_workProcess = RF_PRC_IDLE;
  if (agr1_ptr != nullptr) {
    rfPortPins_init(rfPortPinsCallback);
  }
  printf("start to rf init\n");
  PAN312x_DIO8_INTDISABLE();
  PAN312x_Fsk_Init();

  uint16_t fwid = RF_NO_CHIP_FWID;  // stays 0 when the chip does not answer
  (void)PAN312x_Get_FwId(&fwid);
  printf("fwid=%04X\n", fwid);
  if (fwid == RF_NO_CHIP_FWID) {
    myRadio_halt();
  }

  PAN312x_RadioInit(&RadioInit);
  PAN312x_PktInit(&PacketInit);
  PAN312x_CrcInit(&CrcInit);
  PAN312x_TRxSwitchGpioInit();
  myRadio_packetConfig();
  // A CRC error must raise the line too: unseen, it leaves the bad frame in
  // the receive FIFO, where the next good frame's read would find it.
  PAN312x_GpioIrq_Config(
      (PAN312xIrqList)(IRQ_MASK_TX_DONE | IRQ_MASK_RX_DONE | IRQ_MASK_RX_CRC_ERROR), S_ENABLE);
  PAN312x_System_Ctrl(SYS_CTRL_AUTO_CLEAR_STATUS);
  // After a packet, good or bad, the chip waits in ready until the loop has
  // read it and listens again: a second packet taken in before that would
  // leave its length and status over the first one's bytes in the FIFO, and
  // the read would lose or cut the first. A time-out still goes back to receive.
  PAN312x_Set_RxTimeout_ExitState(STATE_RX);
  PAN312x_Set_RxInvalid_ExitState(STATE_READY);
  PAN312x_Set_RxValid_ExitState(STATE_READY);
  (void)PAN312x_Irq_Clear_AllStatus();
  DIO8_EnableInterrupt();
  myRadio_delay(RF_INIT_SETTLE_MS);
  if (agr1_ptr != nullptr) {
    rxCb = (rfRxCallBack)agr1_ptr;
  }
  rf_handle = RF_HANDLE_READY;
  printf("rf init OK\n");
}

void myRadio_setChipType(uint8_t type) {
  chipType = type;
}

bool myRadio_isFrequencySupported(uint32_t freq) {
  return PAN312x_Get_FrequencyAfeSegment(freq) != PAN312X_AFE_SEGMENT_NONE;
}

bool myRadio_isTransmitting(void) {
  return rf_txBusy;
}

bool myRadio_isOnAir(void) {
  return rf_onAir;
}

uint8_t myRadio_airLength(uint8_t len) {
  return len > RF_BUFFER_SIZE_MAX ? (uint8_t)RF_BUFFER_SIZE_MAX : len;
}

static void myRadio_wakeIfAsleep(bool settle);

// Reprogram the chip with RadioInit and carry on with what it was doing: a
// sleeping chip drops commands, and the reprogramming leaves it in ready, so
// a listening board would turn deaf. A transmission in progress is cut.
static void myRadio_apply(void) {
  if (rf_carrierInvalid) {
    return;  // programmed once a carrier the chip can tune is set
  }
  // The test modes start with a full re-initialisation from RadioInit.
  if (rf_directRxActive) {
    myRadio_setCtrl(RADIO_EXT_CONTROL_RX_SENSITIVITY, 0);
    return;
  }
  if (rf_carrierOn) {
    myRadio_setCtrl(RADIO_EXT_CONTROL_TX_UNMODULATED, 0);
    return;
  }
  const uint8_t was = rf_workProcess;
  const bool wasAsleep = rf_chipAsleep;
  myRadio_wakeIfAsleep(true);
  PAN312x_RadioInit(&RadioInit);
  if (wasAsleep) {
    myRadio_abort();
  } else if (was == RF_PRC_RX || was == RF_PRC_TX) {
    myRadio_receiver();
  }
}

void myRadio_setFrequency(uint32_t freq) {
  if (!myRadio_ready()) {
    return;
  }
  RadioInit.FrequencyBase = freq;
  if (!myRadio_isFrequencySupported(freq)) {
    printf("rf freq %lu Hz out of band: radio off\n", (unsigned long)freq);
    if (!rf_carrierInvalid) {
      // Stop sending or listening on the old carrier.
      myRadio_wakeIfAsleep(true);
      (void)PAN312x_Enter_Ready();
      PAN312x_RxSwitchOn();
      rf_txBusy = false;
      rf_onAir = false;
      rf_carrierInvalid = true;
    }
    return;
  }
  const bool wasInvalid = rf_carrierInvalid;
  rf_carrierInvalid = false;
  if (wasInvalid) {
    printf("rf freq %lu Hz: radio on\n", (unsigned long)freq);
  }
  myRadio_apply();
}

void myRadio_setTxPower(int8_t power) {
  if (!myRadio_ready()) {
    return;
  }
  if (power < 0 || power >= RF_TX_PWR_MAX_COUNT) {
    return;  // not a power index
  }
  rfTxPower = power;
  RadioInit.Power = (PAN312xPowerdBm)powerValueList[power];
  myRadio_apply();
}

static void myRadio_wakeIfAsleep(bool settle) {
  if (!rf_chipAsleep) {
    return;
  }
  PAN312x_ClkRcl_Enable();
  PAN312x_WakeUp_BySpi();
  rf_chipAsleep = false;
  if (settle) {
    myRadio_delay(RF_WAKEUP_SETTLE_MS);
  } else {
    printf("sleep wake up\n");
  }
}

// Leaving the sensitivity test: reset the chip to the packet configuration.
static void myRadio_leaveDirectRx(void) {
  if (!rf_directRxActive) {
    return;
  }
  myRadio_init(0, nullptr);
}

// Reads the frame the chip signalled: its level, its length and, when the
// length fits the FIFO, its bytes. False when the length does not fit (the
// bytes are not the packet).
static bool myRadio_readFrame(rfRxPacket_ts* packet, uint16_t* rxLen) {
  packet->rssi = (int16_t)-PAN312x_GetRSSI();
  *rxLen = PAN312x_Get_RxLengthInFifo();
  if (*rxLen > RF_BUFFER_SIZE_MAX) {
    return false;
  }
  packet->len = (uint8_t)*rxLen;
  PAN312x_Read_Fifo(packet->payload, packet->len);
  return true;
}

static void myRadio_printFrame(const rfRxPacket_ts* packet) {
  printf("rssi=%d len=%d payload=<%.*s> ", packet->rssi, packet->len, (int)packet->len,
         (const char*)packet->payload);
}

// Reads a good frame the chip signalled while listening into the held
// record. The request flag is set by then: the line rose before the chip left
// receive, and its interrupt is taken once the last exchange unmasked.
static void myRadio_holdReceived(void) {
  if (!rf_ifq || rf_workProcess != RF_PRC_RX || rf_rxHeld || rxCb == nullptr) {
    return;
  }
  PAN312xIrqs status;
  if (PAN312x_Irq_Get_Status(&status) != PAN312x_OK ||
      (status.IRQ_STATUS0 & IRQ_STATUS_RX_DONE) == 0) {
    return;
  }
  memset(&rf_rxHeldPacket, 0, sizeof(rf_rxHeldPacket));
  uint16_t rxLen = 0;
  // A length beyond the FIFO is not a packet: the clear that follows drops it.
  rf_rxHeld = myRadio_readFrame(&rf_rxHeldPacket, &rxLen);
}

// The held frame goes to the application once nothing is on the air: its
// callback puts the radio back into receive.
static void myRadio_deliverHeld(void) {
  if (!rf_rxHeld || rf_txBusy || (rf_workProcess != RF_PRC_RX && rf_workProcess != RF_PRC_TX)) {
    return;
  }
  rf_rxHeld = false;
  // No copy on the stack: the callback takes its own before it can transmit
  // (and so hold another frame).
  myRadio_printFrame(&rf_rxHeldPacket);
  myRadio_deliver(RX_STA_SECCESS, &rf_rxHeldPacket);
}

void myRadio_transmit(rfTxPacket_ts* packet) {
  if (!myRadio_ready()) {
    return;
  }
  if (rf_carrierInvalid) {
    printf("tx refused: no valid carrier\n");
    return;
  }
  myRadio_leaveDirectRx();
  myRadio_wakeIfAsleep(false);
  (void)PAN312x_Enter_Ready();
  // Out of receive now: a frame that came in before is kept, not cleared away.
  myRadio_holdReceived();
  PAN312x_TxSwitchOn();
  (void)PAN312x_Irq_Clear_AllStatus();
  // The FIFO holds RF_BUFFER_SIZE_MAX bytes and is filled before the start:
  // a longer payload goes out cut to that, with a length that matches.
  const uint8_t len = myRadio_airLength(packet->len);
  if (len != packet->len) {
    printf("tx len=%u cut to %u\n", (unsigned)packet->len, (unsigned)len);
  }
  PAN312x_Write_Fifo(packet->payload, len);
  rf_onAir = true;  // before the start: its done interrupt may come at once
  (void)PAN312x_Enter_Tx(0, START_COND_START_NOW, len);
  rf_workProcess = RF_PRC_TX;
  rf_txBusy = true;
  printf("tx start\n");
}

void myRadio_receiver(void) {
  if (!myRadio_ready()) {
    return;
  }
  rf_txBusy = false;
  rf_onAir = false;
  rf_carrierOn = false;
  if (rf_carrierInvalid) {
    rf_workProcess = RF_PRC_RX;  // listens once the carrier is valid again
    return;
  }
  myRadio_leaveDirectRx();
  // Wake a sleeping chip before the antenna command: a chip in sleep drops
  // commands, and the switch would stay on the transmit side.
  myRadio_wakeIfAsleep(true);
  PAN312x_RxSwitchOn();
  (void)PAN312x_Enter_Ready();
  (void)PAN312x_Irq_Clear_AllStatus();
  PAN312x_Flush_RxFifo();
  (void)PAN312x_Enter_Rx(0, START_COND_START_NOW, 0);
  rf_workProcess = RF_PRC_RX;
}

void myRadio_abort(void) {
  if (!myRadio_ready()) {
    return;
  }
  rf_txBusy = false;
  rf_onAir = false;
  rf_carrierOn = false;
  rf_workProcess = RF_PRC_SLEEP;
  if (rf_chipAsleep) {
    return;  // a sleeping chip drops commands
  }
  (void)PAN312x_Enter_Sleep(SLEEP_MODE, WAKE_UP_STATE_READY);
  rf_chipAsleep = true;
  printf("sleep\n");
}

void myRadio_setCtrl(controlMode_te mode, uint32_t value) {
  (void)value;
  if (!myRadio_ready()) {
    return;
  }
  if (rf_carrierInvalid && mode != RADIO_EXT_CONTROL_TX_MODULATED) {
    printf("test mode refused: no valid carrier\n");
    return;
  }
  rf_workProcess = RF_PRC_TEST_TX;
  switch (mode) {
    case RADIO_EXT_CONTROL_TX_UNMODULATED:
      myRadio_init(0, nullptr);
      rf_workProcess = RF_PRC_TEST_TX;
      rf_carrierOn = true;
      // The carrier power always comes from the LDO 0402 tables.
      PAN312x_Enter_Carrier(RadioInit.FrequencyBase, RadioInit.FrequencyStep,
                            RadioInit.FrequencyChannelNumber, POWER_LDO_0402, RadioInit.Power);
      break;
    case RADIO_EXT_CONTROL_RX_SENSITIVITY:
      myRadio_init(0, nullptr);
      // Demodulated data on chip GPIO0, its clock on GPIO2.
      PAN312x_Iomux_Gpio(IOMUX_GPIO0_AS_DIRECT_RX);
      PAN312x_Set_Gpio_Mode(RF_SENSITIVITY_DATA_PIN, GPIO_OUTPUT_MODE);
      PAN312x_Iomux_Gpio(IOMUX_GPIO2_AS_DIRECT_CLK);
      PAN312x_Set_Gpio_Mode(RF_SENSITIVITY_CLK_PIN, GPIO_OUTPUT_MODE);
      PAN312x_GPIO_Direct_Rx_Enable();
      PAN312x_Gpio_Direct_Rx_Regmap_Init();
      PAN312x_Gpio_Direct_Synchronous_Mode();
      PAN312x_Gpio_Direct_RxByPass_Enable();
      (void)PAN312x_Enter_Rx(0, START_COND_START_NOW, 0);
      rf_workProcess = RF_PRC_RX;
      rf_directRxActive = true;
      break;
    case RADIO_EXT_CONTROL_TX_MODULATED:
    default:
      break;
  }
}

static constexpr uint8_t RF_RX_ERROR_EVENTS = IRQ_STATUS_CRC_ERROR | IRQ_STATUS_RX_COMPLETE |
                                              IRQ_STATUS_NODEID_ERROR | IRQ_STATUS_LENGTH_DONE |
                                              IRQ_STATUS_NODEID_DONE;

static void myRadio_deliver(uint8_t status, const rfRxPacket_ts* packet) {
  if (rxCb != nullptr) {
    rxCb(status, *packet);
  }
}

void myRadio_process(void) {
  if (!myRadio_ready()) {
    return;
  }
  if (rf_rxHeld && !rf_ifq) {
    myRadio_deliverHeld();  // the transmission ended without its done event
  }
  if (!rf_ifq) {
    return;
  }
  rf_ifq = false;
  if (rf_workProcess != RF_PRC_TX && rf_workProcess != RF_PRC_RX) {
    return;
  }

  // Fields not filled for an event are zero, never stale stack bytes.
  rfRxPacket_ts packet;
  memset(&packet, 0, sizeof(packet));
  PAN312xIrqs xIrqStatus;
  (void)PAN312x_Irq_Get_Status(&xIrqStatus);
  const uint32_t word = PAN312x_IrqsWord(&xIrqStatus);
  printf("xIrqStatus.IRQ_STATUS0_F=%02X\n", (unsigned)word);
  const uint8_t events = xIrqStatus.IRQ_STATUS0;

  if (events & IRQ_STATUS_TX_DONE) {
    rf_txBusy = false;
    rf_onAir = false;
    PAN312x_RxSwitchOn();
    (void)PAN312x_Enter_Ready();
    PAN312x_Flush_TxFifo();
    (void)PAN312x_Irq_Clear_AllStatus();
    PAN312x_Reset_Modem();
    myRadio_deliverHeld();  // it came in before the transmission
    myRadio_deliver(TX_STA_SECCESS, &packet);
  }

  if ((events & IRQ_STATUS_RX_DONE) && rxCb != nullptr) {
    uint16_t rxLen = 0;
    if (!myRadio_readFrame(&packet, &rxLen)) {
      // More than the FIFO holds: the bytes are not the packet. Drop it as a
      // receive error instead of handing out undefined data.
      printf("rx len=%u invalid\n", (unsigned)rxLen);
      (void)PAN312x_Irq_Clear_RxDone_Status();
      PAN312x_Flush_RxFifo();
      (void)PAN312x_Enter_Ready();
      memset(&packet, 0, sizeof(packet));
      myRadio_deliver(RX_STA_PAYLOAD_ERROR, &packet);
    } else {
      myRadio_printFrame(&packet);
      (void)PAN312x_Irq_Clear_RxDone_Status();
      (void)PAN312x_Enter_Ready();
      myRadio_deliver(RX_STA_SECCESS, &packet);
    }
  }

  if (events & RF_RX_ERROR_EVENTS) {
    printf("xIrqStatus.IRQ_STATUS0_F=%02X\n", (unsigned)word);
    (void)PAN312x_Irq_Clear_RxCrcError_Status();
    (void)PAN312x_Enter_Ready();
    memset(&packet, 0, sizeof(packet));
    myRadio_deliver(RX_STA_PAYLOAD_ERROR, &packet);
  }
}

int16_t myRadio_getRssi(void) {
  return 0;
}
