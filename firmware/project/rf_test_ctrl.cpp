#include "rf_test_ctrl.h"

#include <stdio.h>
#include <string.h>

#include "app_events.h"
#include "app_main.h"
#include "display.h"
#include "event_scheduler.h"
#include "led_beep.h"
#include "mcu.h"
#include "uart1.h"
#include "user_params.h"

uint8_t rfCtrlMode;
uint8_t packetTxMode;
uint8_t packetRxMode;
uint32_t rfTxCount;
uint32_t rfRxCount;
volatile uint32_t rfTxAndGetAckTime_ms;
volatile uint32_t rfTxAirTime_ms;
volatile bool startToCountingRx;
volatile uint32_t packageCount;
volatile uint32_t validPackageCount;
volatile uint32_t rfContinuousFreq = 1;
float rfRxTestRateBER = 1.0f;

rfTxPacket_ts rfTxPacket;
rfRxPacket_ts rfRecvPacket;

// The receive page's text lines of a packet, kept while the answer to it is
// on the air: the radio listens again only once the loop has taken the
// transmit-done, and drawn before that they would hold it out of receive
// past a START sender's next packet.
static bool rfShownPending;
static uint8_t rfShownPayload[sizeof rfRecvPacket.payload + 1];  // always ends in a NUL

static const char RF_TEST_TEXT_FORMAT[] = "%05lu-hello...";
static const uint8_t RF_TEST_FILL = 'w';
static const float RF_PERCENT = 100.0f;

void rfTest_buildPacket(void) {
  uint8_t* p = rfTxPacket.payload;
  memset(p, 0, sizeof rfTxPacket.payload);
  int n =
      snprintf((char*)p, sizeof rfTxPacket.payload, RF_TEST_TEXT_FORMAT, (unsigned long)rfTxCount);
  if (n < 0) n = 0;
  const size_t text = (size_t)n + 1;  // the text and its NUL
  if (text < sizeof rfTxPacket.payload)
    memset(p + text, RF_TEST_FILL, sizeof rfTxPacket.payload - text);
  rfTxPacket.len = deviceInfor.packetLen;
}

uint32_t rfTest_sequenceOf(const uint8_t* payload, uint8_t len) {
  uint32_t seq = 0;
  for (uint8_t i = 0; i < len && payload[i] >= '0' && payload[i] <= '9'; ++i) {
    const uint32_t digit = (uint32_t)(payload[i] - '0');
    if (seq > (UINT32_MAX - digit) / 10u) return UINT32_MAX;  // saturate, never wrap
    seq = seq * 10u + digit;
  }
  return seq;
}

// ---- radio callback -------------------------------------------------------------

static void rfTest_txDone(void) {
  LED1_ON_ONE();
  app_bridgeTxDone();
  if (rfShownPending) event_post(EVENT_RF_SHOW_RX_PACKET);  // after the re-arm below
  if (rfCtrlMode != RF_CTRL_MODE_PACKET_TX) {
    myRadio_receiver();  // a bridge, answer or idle transmission is over
    return;
  }
  switch (packetTxMode) {
    case RF_PACKET_TX_START:
      setEvent(EVENT_RF_PACKET_TX, false, RF_TEST_GAP_MS);
      break;
    case RF_PACKET_TX_TXWA: {
      const uint32_t t = rfTxAirTime_ms;
      const float window = (float)(t > RF_TEST_ANSWER_MIN_MS ? t : RF_TEST_ANSWER_MIN_MS) * 2.0f;
      setEvent(EVENT_RF_PACKET_TX, false, (uint32_t)window);
      myRadio_receiver();  // listen for the answer
      break;
    }
    case RF_PACKET_TX_TXCC:
      if (rfTxCount < deviceInfor.sendPacketCounts) {
        setEvent(EVENT_RF_PACKET_TX, false, RF_TEST_GAP_MS);
      } else {
        event_clear(EVENT_RF_PACKET_TX);  // the burst is complete
      }
      break;
    default:
      break;
  }
  myDisplay_ui_rf_tx_packet_consumeTime(rfTxAirTime_ms);
}

void rfRx_callback(uint8_t status, rfRxPacket_ts packet) {
  switch (status) {
    case RX_STA_SECCESS:
      rfRecvPacket = packet;
      myRadio_receiver();
      event_post(EVENT_RF_GET_RX_PACKET);
      break;
    case RX_STA_TIMEOUT:
    case RX_STA_PAYLOAD_ERROR:
      myRadio_receiver();
      event_post(EVENT_RF_RX_ERROR);
      break;
    case TX_STA_SECCESS:
      rfTest_txDone();
      break;
    default:
      break;
  }
}

// ---- main-loop handlers -----------------------------------------------------------

void rfTest_packetTx(void) {
  rfTxCount++;
  event_clear(EVENT_RF_PACKET_TX);
  rfTest_buildPacket();
  rfTxAndGetAckTime_ms = 0;
  rfTxAirTime_ms = 0;
  myRadio_transmit(&rfTxPacket);
  // Drawn while the packet is on the air: the LCD bus takes milliseconds
  // that would otherwise stretch the test's cadence.
  myDisplay_ui_rf_tx_packet_buffer((const char*)rfTxPacket.payload);
  myDisplay_ui_rf_tx_packet_counts(myRadio_airLength(deviceInfor.packetLen));
  event_clear(EVENT_TIMEOUT_CHECK_RF_PACKET);
  printf("rfTxPacket.absTime = %lu\n", (unsigned long)rfTxPacket.absTime);
  if (rfCtrlMode != RF_CTRL_MODE_PACKET_TX) return;
  // Should no transmit-done come, the test goes on all the same.
  setEvent(EVENT_RF_PACKET_TX, false, rfTxPacket.absTime + RF_TEST_FALLBACK_MS);
  if (packetTxMode == RF_PACKET_TX_TXWA && rfTxCount > deviceInfor.sendPacketCounts) {
    myDisplay_ui_rf_tx_packet_rate((float)rfRxCount / (float)rfTxCount * RF_PERCENT);
    rfTxCount = 0;
    rfRxCount = 0;
  }
}

void rfTest_packetRx(void) {
  myRadio_receiver();
  validPackageCount = 0;
}

static void rfTest_drawShown(void) {
  rfShownPending = false;
  myDisplay_ui_rf_rxPacket_scroll_buffer(rfShownPayload, 0);
  myDisplay_ui_rf_rxContinue_scroll_buffer(rfShownPayload, 0);
}

void rfTest_showReceived(void) {
  event_clear(EVENT_RF_SHOW_RX_PACKET);  // the fallback, if the done came first
  if (rfShownPending) rfTest_drawShown();
}

// The receive test's view of one packet. The short fields fit in the time
// the answer is on the air; the text lines wait for the radio to listen again.
static void rfTest_countReceived(const rfRxPacket_ts* p) {
  myDisplay_ui_rf_rxPacket_rssi(p->rssi);
  myDisplay_ui_rf_rxPacket_count(rfRxCount);
  const uint32_t seq = rfTest_sequenceOf(p->payload, p->len);
  if (seq == 1u) rfRxCount = 1;  // the sender restarted: so does the count
  // A packet without a number says nothing about losses: the rate stays.
  if (seq != 0u) myDisplay_ui_rf_rxPacket_rate((float)rfRxCount / (float)seq * RF_PERCENT);
  memcpy(rfShownPayload, p->payload, sizeof p->payload);
  rfShownPayload[sizeof p->payload] = 0;
  if (!myRadio_isTransmitting()) {
    rfTest_drawShown();
    return;
  }
  rfShownPending = true;
  // Drawn at the transmit-done; should none come, the page still follows.
  setEvent(EVENT_RF_SHOW_RX_PACKET, false, RF_TEST_FALLBACK_MS);
}

void rfTest_gotPacket(void) {
  rfRxCount++;
  myDisplay_ui_rf_continuos_rxLen(0.0f, (uint16_t)validPackageCount);
  switch (rfCtrlMode) {
    case RF_CTRL_MODE_PACKET_TX:
      if (packetTxMode == RF_PACKET_TX_TXWA) {
        event_post(EVENT_RF_PACKET_TX);  // the answer: next packet now
        myDisplay_ui_rf_tx_packet_ackRssi(rfRecvPacket.rssi);
      }
      break;
    case RF_CTRL_MODE_PACKET_RX:
      // Lines still waiting go first: the page keeps the packets' order.
      if (rfShownPending) rfTest_showReceived();
      if (packetRxMode == RF_PACKET_RX_RXAA) {
        rfTxCount++;
        rfTest_buildPacket();
        myRadio_transmit(&rfTxPacket);
      }
      rfTest_countReceived(&rfRecvPacket);
      break;
    case RF_CTRL_MODE_IDLE:
      setEvent(EVENT_RF_PACKET_TX, false, 0);  // answer with one test packet
      break;
    default:
      break;
  }
  myUart1_sendArray(rfRecvPacket.payload, rfRecvPacket.len);
  memset(rfRecvPacket.payload, 0, sizeof rfRecvPacket.payload);
  LED2_ON_ONE();
}

void rfTest_rxError(void) {
  myRadio_receiver();
}

void rfTest_idle(void) {
  startToCountingRx = false;
  myRadio_abort();
}

void rfTest_continuousTx(void) {
  myRadio_setCtrl(RADIO_EXT_CONTROL_TX_UNMODULATED, app_frequencyHz());
}

void rfTest_continuousRx(void) {
  myRadio_setCtrl(RADIO_EXT_CONTROL_RX_SENSITIVITY, app_frequencyHz());
  startToCountingRx = true;
  validPackageCount = 0;
}

void rfTest_continuousTxMd(void) {
  myRadio_setCtrl(RADIO_EXT_CONTROL_TX_MODULATED, app_frequencyHz());
}

// ---- continuous-receive measurement ---------------------------------------------------

void pulseTimerCallback(uint32_t captureValue1, uint32_t captureValue2, uint32_t freq) {
  (void)captureValue1, (void)captureValue2;
  rfContinuousFreq = freq;
  const uint32_t offset =
      freq <= CHECK_BASE_FREQUENCE ? CHECK_BASE_FREQUENCE - freq : freq - CHECK_BASE_FREQUENCE;
  if (!startToCountingRx) return;
  packageCount = packageCount + 1;
  if (offset < MAX_OFFSET_FREQUENCE) validPackageCount = validPackageCount + 1;
}

void rfTest_rxStatistics(void) {
  // A capture must not fall between the read and the reset.
  __set_PRIMASK(1);
  const uint32_t all = packageCount;
  const uint32_t valid = validPackageCount;
  packageCount = 0;
  validPackageCount = 0;
  __set_PRIMASK(0);
  if (all != 0u) rfRxTestRateBER = (float)valid / (float)all * RF_PERCENT;
  myDisplay_ui_rf_continuos_rxErrorRate(rfRxTestRateBER);
  myDisplay_ui_rf_continuos_rxContinuousFreq(rfContinuousFreq);
}
