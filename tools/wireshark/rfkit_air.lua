-- Wireshark dissector for the air of the rfkit simulator (rfkit-sim --pcap).
-- One record per frame on link type USER0; the layout is described in
-- sim/air/pcap_writer.h.
--
--   wireshark -X lua_script:tools/wireshark/rfkit_air.lua air.pcap
--   tshark -r air.pcap -X lua_script:tools/wireshark/rfkit_air.lua -V
-- or copy this file into the personal Lua plugins folder.

local rfkit = Proto("rfkit", "rfkit simulated air frame")

local modulations = { [0] = "2FSK", [1] = "4FSK", [2] = "2GFSK", [3] = "4GFSK" }
local fates = {
  [0] = "pending", [1] = "received", [2] = "CRC error", [3] = "collided",
  [4] = "sync missed", [5] = "not listening", [6] = "mismatch", [7] = "deaf",
  [8] = "busy", [9] = "interrupted",
}

local f = rfkit.fields
f.version = ProtoField.uint8("rfkit.version", "Version")
f.flags = ProtoField.uint8("rfkit.flags", "Flags", base.HEX)
f.carrier_only = ProtoField.bool("rfkit.flags.carrier", "Carrier only", 8, nil, 0x01)
f.crc_ok = ProtoField.bool("rfkit.flags.crc_ok", "CRC good", 8, nil, 0x02)
f.lost = ProtoField.bool("rfkit.flags.lost", "Lost by the channel", 8, nil, 0x04)
f.corrupted = ProtoField.bool("rfkit.flags.corrupted", "Corrupted by the channel", 8, nil, 0x08)
f.overlapped = ProtoField.bool("rfkit.flags.overlapped", "Overlapped another frame", 8, nil, 0x10)
f.aborted = ProtoField.bool("rfkit.flags.aborted", "Aborted by the sender", 8, nil, 0x20)
f.injected = ProtoField.bool("rfkit.flags.injected", "Injected", 8, nil, 0x40)
f.header_len = ProtoField.uint16("rfkit.header_len", "Header length")
f.id = ProtoField.uint64("rfkit.id", "Frame id")
f.start = ProtoField.uint64("rfkit.start_ns", "Start (ns)")
f.finish = ProtoField.uint64("rfkit.end_ns", "End (ns)")
f.carrier = ProtoField.uint32("rfkit.carrier", "Carrier (Hz)")
f.rate = ProtoField.uint32("rfkit.rate", "Bit rate (bit/s)")
f.deviation = ProtoField.uint32("rfkit.deviation", "Deviation (Hz)")
f.power = ProtoField.double("rfkit.power", "Radiated power (dBm)")
f.modulation = ProtoField.uint8("rfkit.modulation", "Modulation", base.DEC, modulations)
f.sender = ProtoField.int8("rfkit.sender", "Sender board")
f.sender_name = ProtoField.string("rfkit.sender_name", "Sender board name")
f.receivers = ProtoField.uint8("rfkit.receivers", "Receivers")
f.sync_len = ProtoField.uint8("rfkit.sync_len", "Sync word length")
f.length_field = ProtoField.uint8("rfkit.length_field", "Length field bytes")
f.crc_len = ProtoField.uint8("rfkit.crc_len", "CRC bytes")
f.preamble = ProtoField.uint16("rfkit.preamble", "Preamble (bytes)")
f.sync = ProtoField.uint32("rfkit.sync", "Sync word", base.HEX)
f.rx = ProtoField.none("rfkit.rx", "Receiver")
f.rx_board = ProtoField.uint8("rfkit.rx.board", "Board")
f.rx_name = ProtoField.string("rfkit.rx.name", "Board name")
f.rx_fate = ProtoField.uint8("rfkit.rx.fate", "Fate", base.DEC, fates)
f.rx_rssi = ProtoField.double("rfkit.rx.rssi", "RSSI (dBm)")
f.length = ProtoField.uint16("rfkit.length", "Length")
f.payload = ProtoField.bytes("rfkit.payload", "Payload")
f.text = ProtoField.string("rfkit.text", "Payload text")
f.padding = ProtoField.bytes("rfkit.padding", "Padding (from the text's terminating NUL on)")
f.crc = ProtoField.bytes("rfkit.crc", "CRC")

local function tenths(range)
  return range:le_int() / 10.0
end

function rfkit.dissector(tvb, pinfo, tree)
  if tvb:len() < 56 then return 0 end
  pinfo.cols.protocol = "rfkit"
  local t = tree:add(rfkit, tvb(), "rfkit air frame")
  t:add_le(f.version, tvb(0, 1))
  local flags = t:add_le(f.flags, tvb(1, 1))
  for _, bit in ipairs({ f.carrier_only, f.crc_ok, f.lost, f.corrupted, f.overlapped,
                         f.aborted, f.injected }) do
    flags:add_le(bit, tvb(1, 1))
  end
  local header_len = tvb(2, 2):le_uint()
  t:add_le(f.header_len, tvb(2, 2))
  t:add_le(f.id, tvb(4, 8))
  t:add_le(f.start, tvb(12, 8))
  t:add_le(f.finish, tvb(20, 8))
  t:add_le(f.carrier, tvb(28, 4))
  t:add_le(f.rate, tvb(32, 4))
  t:add_le(f.deviation, tvb(36, 4))
  t:add(f.power, tvb(40, 2), tenths(tvb(40, 2)))
  t:add_le(f.modulation, tvb(42, 1))
  t:add_le(f.sender, tvb(43, 1))
  local receivers = tvb(44, 1):le_uint()
  t:add_le(f.receivers, tvb(44, 1))
  t:add_le(f.sync_len, tvb(45, 1))
  local length_bytes = tvb(46, 1):le_uint()
  t:add_le(f.length_field, tvb(46, 1))
  local crc_bytes = tvb(47, 1):le_uint()
  t:add_le(f.crc_len, tvb(47, 1))
  t:add_le(f.preamble, tvb(48, 2))
  t:add_le(f.sync, tvb(52, 4))
  -- Version 2 names the boards after the receivers: the sender, then each
  -- receiver, as a length byte and the name.
  local names = {}
  local version = tvb(0, 1):le_uint()
  local at_name = 56 + 4 * receivers
  if version >= 2 then
    for i = 0, receivers do
      if at_name >= header_len or at_name >= tvb:len() then break end
      local n = tvb(at_name, 1):le_uint()
      if n > 0 and at_name + 1 + n <= header_len then
        names[i] = tvb(at_name + 1, n)
      end
      at_name = at_name + 1 + n
    end
  end
  local sender = tostring(tvb(43, 1):le_int())
  if names[0] then
    t:add(f.sender_name, names[0])
    sender = names[0]:string()
  end
  for i = 0, receivers - 1 do
    local at = 56 + 4 * i
    if at + 4 > tvb:len() then break end
    local rx = t:add(f.rx, tvb(at, 4))
    rx:add_le(f.rx_board, tvb(at, 1))
    local who = string.format("board %d", tvb(at, 1):le_uint())
    if names[i + 1] then
      rx:add(f.rx_name, names[i + 1])
      who = string.format("board %d (%s)", tvb(at, 1):le_uint(), names[i + 1]:string())
    end
    rx:add_le(f.rx_fate, tvb(at + 1, 1))
    rx:add(f.rx_rssi, tvb(at + 2, 2), tenths(tvb(at + 2, 2)))
    rx:append_text(string.format(": %s, %s, %.1f dBm", who,
                                 fates[tvb(at + 1, 1):le_uint()] or "?", tenths(tvb(at + 2, 2))))
  end

  local body = header_len
  local left = tvb:len() - body
  if left <= 0 then
    pinfo.cols.info = "carrier"
    return tvb:len()
  end
  local payload_len = left - length_bytes - crc_bytes
  if length_bytes > 0 then
    -- The length field is sent most significant byte first.
    t:add(f.length, tvb(body, length_bytes))
  end
  if payload_len > 0 then
    local payload = tvb(body + length_bytes, payload_len)
    t:add(f.payload, payload)
    -- A test packet is text, its NUL and fill bytes: the text is what comes
    -- before the NUL, the rest is padding (not stray characters of the text).
    local text_len = payload_len
    for i = 0, payload_len - 1 do
      if payload(i, 1):uint() == 0 then
        text_len = i
        break
      end
    end
    local text = ""
    if text_len > 0 then
      t:add(f.text, payload(0, text_len))
      text = payload(0, text_len):string()
    end
    if text_len < payload_len then
      t:add(f.padding, payload(text_len, payload_len - text_len))
    end
    pinfo.cols.info = string.format("%.3f MHz %d bit/s from %s: %s", tvb(28, 4):le_uint() / 1e6,
                                    tvb(32, 4):le_uint(), sender, text)
  end
  if crc_bytes > 0 and left >= crc_bytes then
    t:add(f.crc, tvb(tvb:len() - crc_bytes, crc_bytes))
  end
  return tvb:len()
end

DissectorTable.get("wtap_encap"):add(wtap.USER0, rfkit)
