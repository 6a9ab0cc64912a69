// A board's stored settings record, prepared before it boots: the flash a
// board would have after a user changed settings and saved them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sim/mcu/flash.h"
#include "sim/world/firmware_image.h"

namespace rfkit::sim {

// The record the firmware in `module` falls back to (its deviceInforDef).
userParams_ts defaultSettings(const std::string& module = FirmwareImage::defaultPath());

// A fresh flash whose parameter page holds `rec`, its checkSum stamped with
// the CRC of the firmware in `module`, as that firmware saves it.
std::shared_ptr<FlashMemory> flashWithSettings(
    userParams_ts rec, const std::string& module = FirmwareImage::defaultPath());

// Sets one field by its short name, refusing a value the firmware would not
// accept from flash (std::invalid_argument with the reason):
//   type 0..4 (chipType)   channel 0..255   step 0..4294967295 (channelStep, 10 kHz)
//   power 0..40 (txPower)  rate 0..5        rgm 0..1          length 1..255
//   counts 0..65535        beep 0..255
void setSettingsField(userParams_ts& rec, std::string_view field, std::string_view value);
// "type channel step power rate rgm length counts beep"
std::string settingsFieldNames();

}  // namespace rfkit::sim
