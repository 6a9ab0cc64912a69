/*
 * Builds and edits stored settings records. defaultSettings and flashWithSettings each load a
 * FirmwareImage of the given module, to take its default record or its CRC. setSettingsField looks
 * a field up by name in kFields, parses a decimal value and range-checks it before storing.
 * kFields is the single source of field names, ranges and setters, so settingsFieldNames and the
 * error messages always match it.
 */
#include "sim/world/settings.h"

#include <charconv>
#include <stdexcept>
#include <vector>

namespace rfkit::sim {

namespace {

// One settable field: its short name, its inclusive accepted range, and a setter that narrows the
// value into the record.
struct Field {
  const char* name;
  std::uint64_t min;
  std::uint64_t max;
  void (*set)(userParams_ts&, std::uint64_t);
};

// Ranges are those the firmware checks when it loads a stored record, so a
// prepared record is never silently replaced by the defaults.
const Field kFields[] = {
    {"type", 0, USER_PARAMS_CHIP_TYPE_COUNT - 1,
     [](userParams_ts& r, std::uint64_t v) { r.chipType = static_cast<std::uint8_t>(v); }},
    {"channel", 0, 255,
     [](userParams_ts& r, std::uint64_t v) { r.rfChannel = static_cast<std::uint8_t>(v); }},
    {"step", 0, 0xFFFFFFFFu,
     [](userParams_ts& r, std::uint64_t v) { r.channelStep = static_cast<std::uint32_t>(v); }},
    {"power", 0, USER_PARAMS_TX_POWER_MAX,
     [](userParams_ts& r, std::uint64_t v) { r.txPower = static_cast<std::int8_t>(v); }},
    {"rate", 0, USER_PARAMS_BAUDRATE_COUNT - 1,
     [](userParams_ts& r, std::uint64_t v) { r.rfBaudrate = static_cast<std::uint8_t>(v); }},
    {"rgm", 0, USER_PARAMS_RGM_COUNT - 1,
     [](userParams_ts& r, std::uint64_t v) { r.rf_regulatorMode = static_cast<std::uint8_t>(v); }},
    {"length", USER_PARAMS_PACKET_LEN_MIN, 255,
     [](userParams_ts& r, std::uint64_t v) { r.packetLen = static_cast<std::uint8_t>(v); }},
    {"counts", 0, USER_PARAMS_SEND_COUNTS_MAX,
     [](userParams_ts& r, std::uint64_t v) { r.sendPacketCounts = static_cast<std::uint32_t>(v); }},
    {"beep", 0, 255,
     [](userParams_ts& r, std::uint64_t v) { r.beepNumb = static_cast<std::uint8_t>(v); }},
};

}  // namespace

userParams_ts defaultSettings(const std::string& module) {
  // A module copy is loaded for this one call and released when the temporary is destroyed.
  return FirmwareImage(module).defaultSettings();
}

std::shared_ptr<FlashMemory> flashWithSettings(userParams_ts rec, const std::string& module) {
  // checkSum is assigned after the CRC is taken, which holds because the CRC covers only the bytes
  // before checkSum.
  rec.checkSum = FirmwareImage(module).settingsCrc(rec);
  // The record's raw bytes, padding included, are written at the parameter page address of a fresh
  // flash.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&rec);
  auto flash = std::make_shared<FlashMemory>();
  flash->load(FLASH_APP1_PARAMS_ADDR, std::vector<std::uint8_t>(bytes, bytes + sizeof rec));
  return flash;
}

void setSettingsField(userParams_ts& rec, std::string_view field, std::string_view value) {
  for (const Field& f : kFields) {
    if (field != f.name) continue;
    std::uint64_t v = 0;
    // Only plain decimal digits are parsed; a sign or a value beyond 64 bits sets ec. For example,
    // "12x" stops at 'x' and fails the end check, and length "0" parses but is below min 1.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty() || v < f.min ||
        v > f.max) {
      throw std::invalid_argument("settings " + std::string(field) + " takes a whole number " +
                                  std::to_string(f.min) + ".." + std::to_string(f.max) +
                                  ", not \"" + std::string(value) + "\"");
    }
    // The range check above ensures the setter's narrowing cast keeps the value intact.
    f.set(rec, v);
    return;
  }
  // No field matched the name; the message lists every valid name.
  throw std::invalid_argument("no settings field \"" + std::string(field) +
                              "\" (fields: " + settingsFieldNames() + ")");
}

// Names are space-separated in table order, with no trailing space.
std::string settingsFieldNames() {
  std::string names;
  for (const Field& f : kFields) {
    if (!names.empty()) names += ' ';
    names += f.name;
  }
  return names;
}

}  // namespace rfkit::sim
