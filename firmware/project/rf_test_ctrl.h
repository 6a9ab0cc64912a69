// The RF test controller: packet transmit and receive tests, the continuous
// modes, and what an idle board does with a received packet (answer it and
// forward it to the PC). The key dispatch starts and stops the tests by
// setting the mode variables and arming or posting the radio events; the
// main loop runs the handlers below when those events are pending.
#pragma once

#include <stdint.h>

#include "radio_service.h"

// rfCtrlMode values: the page index of the test that runs.
#define RF_CTRL_MODE_IDLE 0u
#define RF_CTRL_MODE_PACKET_TX 2u   // UI_PAGE_ID_TX_PACKET
#define RF_CTRL_MODE_PACKET_RX 3u   // UI_PAGE_ID_RX_PACKET
#define RF_CTRL_MODE_CONTINUOUS 4u  // UI_PAGE_ID_RF_CONTINUOUS

// packetTxMode / packetRxMode values: the item of the test page.
#define RF_PACKET_TX_START 0u  // free-running
#define RF_PACKET_TX_TXWA 1u   // wait for an answer after each packet
#define RF_PACKET_TX_TXCC 2u   // counted burst
#define RF_PACKET_RX_START 0u  // count
#define RF_PACKET_RX_RXAA 1u   // count and answer

// Pacing of the transmit test, ms.
#define RF_TEST_FIRST_PACKET_MS 500u  // from switching the test on
#define RF_TEST_GAP_MS 100u           // after a packet ends (START, TXCC)
#define RF_TEST_ANSWER_MIN_MS 100u    // TXWA window: 2 x max(time on air, this)
#define RF_TEST_FALLBACK_MS 1000u     // next packet if no transmit-done comes

// Continuous receive: expected captured frequency and its tolerance, Hz.
#define CHECK_BASE_FREQUENCE 5000u
#define MAX_OFFSET_FREQUENCE 500u

extern uint8_t rfCtrlMode;
extern uint8_t packetTxMode;
extern uint8_t packetRxMode;
extern uint32_t rfTxCount;  // sent; also the number in the next test packet
extern uint32_t rfRxCount;  // received during the current test
// Millisecond stopwatch: advanced by the tick, cleared at each test send.
extern volatile uint32_t rfTxAndGetAckTime_ms;
// The stopwatch as the tick last saw it while the packet was on the air:
// at the done event, the time on air in ms.
extern volatile uint32_t rfTxAirTime_ms;
// Continuous-receive measurement, fed by a capture interrupt when one runs.
extern volatile bool startToCountingRx;
extern volatile uint32_t packageCount;
extern volatile uint32_t validPackageCount;
extern volatile uint32_t rfContinuousFreq;
extern float rfRxTestRateBER;

// The one transmit record, shared with the serial bridge.
extern rfTxPacket_ts rfTxPacket;
// Copy of the last received packet.
extern rfRxPacket_ts rfRecvPacket;

// Given to myRadio_init; runs in the foreground inside myRadio_process.
void rfRx_callback(uint8_t status, rfRxPacket_ts packet);
// Capture callback of the input-capture module; only freq (Hz) is used.
void pulseTimerCallback(uint32_t captureValue1, uint32_t captureValue2, uint32_t freq);

// Main-loop handlers, one per radio event.
void rfTest_packetTx(void);      // EVENT_RF_PACKET_TX: send one test packet
void rfTest_packetRx(void);      // EVENT_RF_PACKET_RX: enter receive
void rfTest_gotPacket(void);     // EVENT_RF_GET_RX_PACKET
void rfTest_showReceived(void);  // EVENT_RF_SHOW_RX_PACKET: lines of an answered packet
void rfTest_rxError(void);       // EVENT_RF_RX_ERROR
void rfTest_idle(void);          // EVENT_RF_IDLE: radio to sleep
void rfTest_continuousTx(void);  // EVENT_RF_CONTINUOUS_TX: unmodulated carrier
void rfTest_continuousRx(void);  // EVENT_RF_CONTINUOUS_RX: sensitivity mode
void rfTest_continuousTxMd(void);
// Step of the 500 ms work: continuous-receive rate and frequency.
void rfTest_rxStatistics(void);

// Test packet number rfTxCount into rfTxPacket: "%05u-hello...", a NUL,
// then 'w' up to the end of the payload; packetLen bytes of it are sent.
void rfTest_buildPacket(void);
// Leading decimal number of a payload (0 if none), never past len bytes.
uint32_t rfTest_sequenceOf(const uint8_t* payload, uint8_t len);
