// The PAN312x transceiver driver, all parts.
#pragma once

#include "pan312x_bringup.h"
#include "pan312x_frequency.h"
#include "pan312x_packet.h"
#include "pan312x_port.h"
#include "pan312x_power.h"
#include "pan312x_radio.h"
#include "pan312x_rate.h"
#include "pan312x_regs.h"
#include "pan312x_states.h"
#include "pan312x_transport.h"
#include "pan312x_types.h"
