#include "rf_test_callback.h"

#include "uart1.h"

rfTxPacket_ts rfTxPacket;
rfRxPacket_ts rfRecvPacket;

void rfRx_callback(uint8_t status, rfRxPacket_ts packet) {
  switch (status) {
    case RX_STA_SECCESS:
      rfRecvPacket = packet;
      myRadio_receiver();
      // Received payloads go to the PC as raw bytes.
      myUart1_sendArray(rfRecvPacket.payload, rfRecvPacket.len);
      break;
    case RX_STA_TIMEOUT:
    case RX_STA_PAYLOAD_ERROR:
    case TX_STA_SECCESS:
      // A transmission or a failed reception is over: listen again.
      myRadio_receiver();
      break;
    default:
      break;
  }
}
