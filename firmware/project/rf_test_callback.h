// The radio callback of the RF test controller. For now only its idle
// behaviour: forward every received payload to the PC and keep listening.
// The packet tests will grow here.
#pragma once

#include <stdint.h>

#include "radio_service.h"

// The one transmit record, shared with the serial bridge.
extern rfTxPacket_ts rfTxPacket;
// Copy of the last received packet.
extern rfRxPacket_ts rfRecvPacket;

// Given to myRadio_init; runs in the foreground inside myRadio_process.
void rfRx_callback(uint8_t status, rfRxPacket_ts packet);
