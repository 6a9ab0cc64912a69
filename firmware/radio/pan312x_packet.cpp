/*
 * Translates packet-format settings for the PAN312x radio into property writes. Each public setter
 * names one register field or multi-byte property and passes it to a small static helper, which
 * sets or clears a mask, shifts a value into a field, or writes whole bytes through the transport
 * layer. PAN312x_PktInit, PAN312x_CrcInit and the two node-id inits walk a caller-filled struct
 * and call those setters in a fixed order. That order matters where one setter reads back what an
 * earlier one wrote, as the non-standard preamble pattern does. Whitening presets come from a
 * static table indexed by pattern number, and the getters read the same properties back with
 * nothing cached here.
 */
#include "pan312x_packet.h"

#include "pan312x_regs.h"
#include "pan312x_transport.h"

// Largest length or tap number the whitening setters accept; anything above makes them return
// without writing.
static constexpr uint8_t PAN312X_WHITEN_FIELD_MAX = 15;
// Seed loaded by every table-driven whitening preset.
static constexpr uint16_t PAN312X_WHITEN_SEED_DEFAULT = 0xFFFF;
// Tx node-id length keeps three bits and lands at bit 5, so length 3 becomes 0x60; the Rx length
// and position are shifted to bits 2 and 1 with no mask.
static constexpr uint8_t PAN312X_NODE_ID_LEN_MSK = 0x07;
static constexpr uint8_t PAN312X_TX_NODE_ID_LEN_SHIFT = 5;
static constexpr uint8_t PAN312X_RX_NODE_ID_LEN_SHIFT = 2;
static constexpr uint8_t PAN312X_RX_NODE_ID_POS_SHIFT = 1;

// ---- field helpers ------------------------------------------------------------------

static void pkt_set(uint16_t addr, uint8_t msk) {
  // Clear mask 0 and set mask msk, so only the bits in msk change, and they become 1.
  PAN312xProp_Modify(addr, 0, msk);
}
static void pkt_clear(uint16_t addr, uint8_t msk) {
  PAN312xProp_Modify(addr, msk, 0);
}

// Field = value shifted into place without masking: an out-of-range value
// reaches the neighbouring bits, as the chip's own tools do.
static void pkt_assign(uint16_t addr, uint8_t msk, uint8_t pos, uint8_t value) {
  // For a field with mask 0x06 at position 1, value 2 clears bits 1 and 2 and sets 0x04; value 4
  // would set 0x08, outside the mask.
  PAN312xProp_Modify(addr, msk, (uint8_t)(value << pos));
}

// 0 clears, 1 sets, anything else writes the register back unchanged.
static void pkt_flag3(uint16_t addr, uint8_t msk, uint8_t value) {
  PAN312xProp_Modify(addr, value == 0 ? msk : 0, value == 1 ? msk : 0);
}

// Sets when on, clears otherwise.
static void pkt_flag2(uint16_t addr, uint8_t msk, bool on) {
  // Unlike pkt_flag3, every value changes the bit one way or the other, so callers turn their
  // input into a bool with a comparison first.
  PAN312xProp_Modify(addr, on ? 0 : msk, on ? msk : 0);
}

static void pkt_b1(uint16_t addr, uint8_t v) {
  // Writes the whole byte, so every bit of the property is replaced, not only the field a caller
  // means.
  PAN312xProp_Write(addr, v);
}
// The multi-byte writers' status is discarded, and the setters built on them return nothing, so
// callers get no result back.
static void pkt_b2(uint16_t addr, uint16_t v) {
  (void)PAN312x_Set_PropertyB2(addr, v);
}
static void pkt_b3(uint16_t addr, uint32_t v) {
  (void)PAN312x_Set_PropertyB3(addr, v);
}
static void pkt_b4(uint16_t addr, uint32_t v) {
  (void)PAN312x_Set_PropertyB4(addr, v);
}

// ---- preamble and sync word ------------------------------------------------------------

void PAN312x_Set_PreambleLength(uint8_t PreambleLength) {
  pkt_b1(PROPERTY_ADDR_R10C, PreambleLength);
}

void PAN312x_Set_PreamblePattern(uint8_t PreamblePattern) {
  // Only PREAMBLE_NON_STANDARD (0) here lets PAN312x_Set_NonStandardPreamblePattern write R108
  // afterwards.
  pkt_assign(PROPERTY_ADDR_R107, PROPERTY_MSK_R107_REG_PRE_SEL, PROPERTY_POS_R107_REG_PRE_SEL,
             PreamblePattern);
}

void PAN312x_Set_NonStandardPreamblePattern(uint32_t PreamblePattern) {
  uint8_t r107;
  // The pattern is written only if the read-back succeeds and the selection field already holds
  // PREAMBLE_NON_STANDARD. With PREAMBLE_0101 (1) selected, or before any selection is written,
  // the call does nothing and reports nothing.
  if (PAN312xProp_Read(PROPERTY_ADDR_R107, &r107) &&
      ((r107 & PROPERTY_MSK_R107_REG_PRE_SEL) >> PROPERTY_POS_R107_REG_PRE_SEL) ==
          PREAMBLE_NON_STANDARD) {
    pkt_b4(PROPERTY_ADDR_R108, PreamblePattern);
  }
}

void PAN312x_Set_PreambleEndian(uint8_t PreambleEndian) {
  pkt_assign(PROPERTY_ADDR_R107, PROPERTY_MSK_R107_REG_PRE_BIT_MODE,
             PROPERTY_POS_R107_REG_PRE_BIT_MODE, PreambleEndian);
}

void PAN312x_PreambleManchesterEnable(void) {
  pkt_set(PROPERTY_ADDR_R107, PROPERTY_MSK_R107_REG_PRE_MAN_EN);
}
void PAN312x_PreambleManchesterDisable(void) {
  pkt_clear(PROPERTY_ADDR_R107, PROPERTY_MSK_R107_REG_PRE_MAN_EN);
}
void PAN312x_Set_PreambleManchesterMode(uint8_t PreambleManchesterMode) {
  pkt_assign(PROPERTY_ADDR_R107, PROPERTY_MSK_R107_REG_PRE_MAN_MODE,
             PROPERTY_POS_R107_REG_PRE_MAN_MODE, PreambleManchesterMode);
}

void PAN312x_Set_SyncWordPattern(uint32_t Syncwords, uint8_t SyncWordLength) {
  // The length code goes in first, then all four pattern bytes are written whatever the length, so
  // unused bytes of Syncwords still reach R189.
  PAN312x_Set_SyncWordLength(SyncWordLength);
  pkt_b4(PROPERTY_ADDR_R189, Syncwords);
}

void PAN312x_Set_SyncWordLength(uint8_t SyncWordLength) {
  pkt_assign(PROPERTY_ADDR_R10D, PROPERTY_MSK_R10D_REG_SYNC_LEN, PROPERTY_POS_R10D_REG_SYNC_LEN,
             SyncWordLength);
}

void PAN312x_SetDualSyncWordPattern(uint32_t SyncWords) {
  // Enables the second sync word before its pattern is loaded; both happen on every call.
  pkt_set(PROPERTY_ADDR_R13E, PROPERTY_MSK_R13E_REG_SYNC_WORD2_EN);
  pkt_b4(PROPERTY_ADDR_R18D, SyncWords);
}

void PAN312x_SyncwordManchesterEnable(void) {
  pkt_set(PROPERTY_ADDR_R10D, PROPERTY_MSK_R10D_REG_SYNC_MAN_EN);
}
void PAN312x_SyncwordManchesterDisable(void) {
  pkt_clear(PROPERTY_ADDR_R10D, PROPERTY_MSK_R10D_REG_SYNC_MAN_EN);
}
void PAN312x_Set_SyncwordManchesterMode(uint8_t SyncwordManchesterMode) {
  pkt_assign(PROPERTY_ADDR_R10D, PROPERTY_MSK_R10D_REG_SYNC_MAN_MODE,
             PROPERTY_POS_R10D_REG_SYNC_MAN_MODE, SyncwordManchesterMode);
}

// ---- payload coding ------------------------------------------------------------------------

void PAN312x_PayloadManchesterEnable(void) {
  // The payload Manchester enable is in R12E while its mode is in R11A, unlike the preamble and
  // sync word, whose enable and mode share one register.
  pkt_set(PROPERTY_ADDR_R12E, PROPERTY_MSK_R12E_FIELD1_MAN_EN);
}
void PAN312x_PayloadManchesterDisable(void) {
  pkt_clear(PROPERTY_ADDR_R12E, PROPERTY_MSK_R12E_FIELD1_MAN_EN);
}
void PAN312x_Set_PayloadManchesterMode(uint8_t mode) {
  pkt_assign(PROPERTY_ADDR_R11A, PROPERTY_MSK_R11A_REG_PL_MAN_MODE,
             PROPERTY_POS_R11A_REG_PL_MAN_MODE, mode);
}

void PAN312x_Set_Payload_LsbFirst(void) {
  // The payload bit-order bit shares R10D with the sync length, sync Manchester and CRC endian
  // fields; set and clear touch only this bit.
  pkt_set(PROPERTY_ADDR_R10D, PROPERTY_MSK_R10D_REG_PAYLOAD_ENDIAN);
}
void PAN312x_Set_Payload_MsbFirst(void) {
  pkt_clear(PROPERTY_ADDR_R10D, PROPERTY_MSK_R10D_REG_PAYLOAD_ENDIAN);
}

void PAN312x_Set_FecHamingEncoding(uint8_t HamingEncoding) {
  const uint8_t en = PROPERTY_MSK_R106_REG_HAMMING_EN;
  const uint8_t mode = PROPERTY_MSK_R106_REG_HAMMING_MODE;
  // Each case names the bits it clears and sets. Disable clears only the enable and leaves the
  // mode bit as it was, X3_X_1 sets the enable and clears the mode, X3_X2_1 sets both, and an
  // unknown value such as 3 changes nothing.
  switch (HamingEncoding) {
    case FEC_HAMING_DISABLE:
      PAN312xProp_Modify(PROPERTY_ADDR_R106, en, 0);
      break;
    case FEC_HAMING_X3_X_1:
      PAN312xProp_Modify(PROPERTY_ADDR_R106, mode, en);
      break;
    case FEC_HAMING_X3_X2_1:
      PAN312xProp_Modify(PROPERTY_ADDR_R106, 0, (uint8_t)(en | mode));
      break;
    default:
      PAN312xProp_Modify(PROPERTY_ADDR_R106, 0, 0);
      break;
  }
}

void PAN312x_Set_802154FecType(uint8_t Fec802154Type) {
  PAN312xProp_SetField(PROPERTY_ADDR_R106, PROPERTY_MSK_R106_REG_FEC_TYPE,
                       PROPERTY_POS_R106_REG_FEC_TYPE, Fec802154Type);
}

void PAN312x_Set_InterleavingState(uint8_t InterleavingState) {
  pkt_flag3(PROPERTY_ADDR_R106, PROPERTY_MSK_R106_REG_INT_EN, InterleavingState);
}

void PAN312x_Set_Mbus3OutOf6Endian(uint8_t Endian) {
  // Only MBUS_3OF6_OUT_LITTLE_ENDIAN (1) sets the bit; 0 and any other value clear it.
  pkt_flag2(PROPERTY_ADDR_R106, PROPERTY_MSK_R106_REG_MBUS_MSB_OUT_SEL,
            Endian == MBUS_3OF6_OUT_LITTLE_ENDIAN);
}

void PAN312x_Set_3OutOf6Encoding(uint8_t Endian) {
  // Sets the FEC type first, then the output byte order; both live in R106 with the Hamming and
  // interleaving bits.
  PAN312x_Set_802154FecType(FEC_3_OUT_OF_6);
  PAN312x_Set_Mbus3OutOf6Endian(Endian);
}

void PAN312x_Set_FcsType(uint8_t FcsType) {
  pkt_assign(PROPERTY_ADDR_R11B, PROPERTY_MSK_R11B_REG_M802_FCS, PROPERTY_POS_R11B_REG_M802_FCS,
             FcsType);
}

void PAN312x_SetLengthFiled(PAN312xLengthFieldConfig LengthFieldConfig) {
  pkt_assign(PROPERTY_ADDR_R11B, PROPERTY_MSK_R11B_REG_VIA_LENGTH_LEN,
             PROPERTY_POS_R11B_REG_VIA_LENGTH_LEN, LengthFieldConfig);
}

void PAN312x_SetLengthFiledEndian(uint8_t endian) {
  pkt_assign(PROPERTY_ADDR_R12B, PROPERTY_MSK_R12B_REG_VIA_LEN_ENDIAN,
             PROPERTY_POS_R12B_REG_VIA_LEN_ENDIAN, endian);
}

// ---- CRC -----------------------------------------------------------------------------------

void PAN312x_Set_CrcMode(uint8_t CrcMode) {
  // CrcMode goes in unmasked; PAN312x_CrcInit screens it to 0..3 before calling, but direct
  // callers get no such check.
  pkt_assign(PROPERTY_ADDR_R116, PROPERTY_MSK_R116_REG_CRC_MODE, PROPERTY_POS_R116_REG_CRC_MODE,
             CrcMode);
}
void PAN312x_Set_CrcPolynomial(uint32_t CrcPolynomial) {
  pkt_b4(PROPERTY_ADDR_R10E, CrcPolynomial);
}
void PAN312x_Set_CrcSeed(uint32_t CrcSeed) {
  pkt_b4(PROPERTY_ADDR_R112, CrcSeed);
}

void PAN312x_Set_CrcBitOrder(uint8_t CrcBitOrder) {
  // CRC bit order and CRC endian drive the same R10D bit. Here 2 or more leaves it unchanged,
  // while PAN312x_Set_CrcEndian clears it for anything but 1.
  pkt_flag3(PROPERTY_ADDR_R10D, PROPERTY_MSK_R10D_REG_CRC_ENDIAN, CrcBitOrder);
}
void PAN312x_Set_CrcEndian(uint8_t xNewState) {
  pkt_flag2(PROPERTY_ADDR_R10D, PROPERTY_MSK_R10D_REG_CRC_ENDIAN, xNewState == 1);
}
void PAN312x_Set_CrcByteSwap(uint8_t CrcByteSwap) {
  pkt_flag3(PROPERTY_ADDR_R12B, PROPERTY_MSK_R12B_CRC_BYTE_ENDIAN, CrcByteSwap);
}
void PAN312x_Set_CrcInvert(uint8_t xNewState) {
  // Sets the inversion bit only for S_ENABLE; every other value, S_DISABLE included, clears it.
  pkt_flag2(PROPERTY_ADDR_R116, PROPERTY_MSK_R116_REG_CRC_NOT_SEL, xNewState == S_ENABLE);
}
void PAN312x_CrcInsertSelect(uint8_t xNewState) {
  // PAN312x_CrcInit always passes S_ENABLE, so running it turns CRC insertion on even if it was
  // off.
  pkt_flag2(PROPERTY_ADDR_R12E, PROPERTY_MSK_R12E_FIELD1_CRC_IN, xNewState == S_ENABLE);
}

// ---- whitening -------------------------------------------------------------------------------

void PAN312x_Whitening_Enable(void) {
  pkt_set(PROPERTY_ADDR_R12E, PROPERTY_MSK_R12E_FIELD1_WHITE_EN);
}
void PAN312x_Whitening_Disable(void) {
  pkt_clear(PROPERTY_ADDR_R12E, PROPERTY_MSK_R12E_FIELD1_WHITE_EN);
}
void PAN312x_Whitening_Cal_Reset(void) {
  // Set by PAN312x_Set_Payload_Whitening_Pattern for any pattern other than WHITENING_DISABLE;
  // within this file only PAN312x_Whitening_Cal_NoReset clears it.
  pkt_set(PROPERTY_ADDR_R12E, PROPERTY_MSK_R12E_FIELD1_WHITE_SET);
}
void PAN312x_Whitening_Cal_NoReset(void) {
  pkt_clear(PROPERTY_ADDR_R12E, PROPERTY_MSK_R12E_FIELD1_WHITE_SET);
}
void PAN312x_Whitening_PN9IBM_Enable(void) {
  pkt_set(PROPERTY_ADDR_R12B, PROPERTY_MSK_R12B_REG_WHITEN_PN9_SEL);
}
void PAN312x_Whitening_PN9IBM_Disable(void) {
  pkt_clear(PROPERTY_ADDR_R12B, PROPERTY_MSK_R12B_REG_WHITEN_PN9_SEL);
}

void PAN312x_Set_Whitening_Mode(uint8_t mode) {
  pkt_assign(PROPERTY_ADDR_R116, PROPERTY_MSK_R116_REG_WHITEN_SEL, PROPERTY_POS_R116_REG_WHITEN_SEL,
             mode);
}

void PAN312x_Set_Whitening_Length(uint8_t length) {
  // Lengths above 15 are dropped without a write, so the previous length stays; 15 itself is
  // accepted.
  if (length <= PAN312X_WHITEN_FIELD_MAX) {
    pkt_assign(PROPERTY_ADDR_R11A, PROPERTY_MSK_R11A_REG_WHITEN_LENGTH,
               PROPERTY_POS_R11A_REG_WHITEN_LENGTH, length);
  }
}

void PAN312x_Set_Whitening_BitSel(uint8_t xor1_bit, uint8_t xor2_bit, uint8_t output_bit) {
  // All three numbers are checked before anything is written, so one bad tap leaves both R117 and
  // the output select untouched.
  if (xor1_bit > PAN312X_WHITEN_FIELD_MAX || xor2_bit > PAN312X_WHITEN_FIELD_MAX ||
      output_bit > PAN312X_WHITEN_FIELD_MAX) {
    return;
  }
  // Both tap numbers are packed into one byte and R117 is written whole; the output tap goes into
  // its own R116 field.
  pkt_b1(PROPERTY_ADDR_R117, (uint8_t)((xor1_bit << PROPERTY_POS_R117_REG_WHITEN_XOR1_SEL) |
                                       (xor2_bit << PROPERTY_POS_R117_REG_WHITEN_XOR2_SEL)));
  pkt_assign(PROPERTY_ADDR_R116, PROPERTY_MSK_R116_REG_WHITEN_OUT_SEL,
             PROPERTY_POS_R116_REG_WHITEN_OUT_SEL, output_bit);
}

void PAN312x_Set_Whitening_Seed(uint16_t seed) {
  pkt_b2(PROPERTY_ADDR_R118, seed);
}

// One whitening preset: generator length, the two tap bit numbers, the output bit, the mode value
// for R116, and whether the PN9 IBM or PN13 selects are raised.
typedef struct {
  uint8_t length;
  uint8_t xor1;
  uint8_t xor2;
  uint8_t output;
  // Mode is 1 only for the PN9 IBM and IEEE 802.15.4g rows, and those two rows differ only in
  // pn9Ibm.
  uint8_t mode;
  bool pn9Ibm;
  // True only for the PN13 row, which is also the only row whose second tap is not 1.
  bool pn13;
} pan312xWhitening_ts;

// Indexed by PAN312xWhiteningPattern (entry 0, no whitening, is unused).
static const pan312xWhitening_ts s_whitening[] = {
    {0, 0, 0, 0, 0, false, false},    // WHITENING_DISABLE
    {6, 2, 1, 6, 0, false, false},    // WHITENING_PN6
    {7, 5, 1, 1, 0, false, false},    // WHITENING_PN7
    {9, 6, 1, 9, 0, false, false},    // WHITENING_PN9
    {9, 6, 1, 9, 1, true, false},     // WHITENING_PN9_IBM
    {9, 6, 1, 9, 1, false, false},    // WHITENING_IEEE_802154g
    {9, 6, 1, 1, 0, false, false},    // WHITENING_PN9_CCITT
    {11, 3, 1, 11, 0, false, false},  // WHITENING_PN11
    {13, 4, 5, 13, 0, false, true},   // WHITENING_PN13
    {15, 2, 1, 15, 0, false, false},  // WHITENING_PN15
};

void PAN312x_Set_Payload_Whitening_Pattern(uint8_t WhiteningPattern) {
  // WHITENING_DISABLE turns whitening and the PN9 IBM select off and leaves length, taps, mode and
  // seed as they were.
  if (WhiteningPattern == WHITENING_DISABLE) {
    PAN312x_Whitening_Disable();
    PAN312x_Whitening_PN9IBM_Disable();
    return;
  }
  // Enable, the set flag and mode 0 are written before the table bounds check, so an out-of-range
  // pattern still turns whitening on with mode 0.
  PAN312x_Whitening_Enable();
  PAN312x_Whitening_Cal_Reset();
  PAN312x_Set_Whitening_Mode(0);
  // The table has ten rows, so patterns 10 and above return here.
  if (WhiteningPattern >= sizeof(s_whitening) / sizeof(s_whitening[0])) {
    return;  // unknown pattern: taps, length and seed stay as they are
  }
  const pan312xWhitening_ts& w = s_whitening[WhiteningPattern];
  // The PN13 select is raised for the PN13 row and left untouched for the others.
  if (w.pn13) {
    pkt_set(PROPERTY_ADDR_R11A, PROPERTY_MSK_R11A_REG_WHITEN_PN13_SEL);
  }
  // Trace for WHITENING_PN9_IBM (4): length 9, taps 6 and 1, output 9, mode 1 and seed 0xFFFF,
  // then the PN9 IBM select is set. All values are within 15, so no range check drops them.
  PAN312x_Set_Whitening_Length(w.length);
  PAN312x_Set_Whitening_BitSel(w.xor1, w.xor2, w.output);
  // Mode is written a second time with the row's value, replacing the 0 written above.
  PAN312x_Set_Whitening_Mode(w.mode);
  PAN312x_Set_Whitening_Seed(PAN312X_WHITEN_SEED_DEFAULT);
  // The PN9 IBM select is written on every path through here, so switching from PN9_IBM to any
  // other known pattern clears it.
  if (w.pn9Ibm) {
    PAN312x_Whitening_PN9IBM_Enable();
  } else {
    PAN312x_Whitening_PN9IBM_Disable();
  }
}

// ---- postamble, carrier detect, payload limit -------------------------------------------------

void PAN312x_PostambleEnable(void) {
  pkt_set(PROPERTY_ADDR_R125, PROPERTY_MSK_R125_REG_POST_EN);
}
void PAN312x_PostambleDisable(void) {
  pkt_clear(PROPERTY_ADDR_R125, PROPERTY_MSK_R125_REG_POST_EN);
}
void PAN312x_Set_PostambleEndian(uint8_t PostambleEndian) {
  pkt_assign(PROPERTY_ADDR_R125, PROPERTY_MSK_R125_REG_POST_BIT_MODE,
             PROPERTY_POS_R125_REG_POST_BIT_MODE, PostambleEndian);
}
// The clear mask is every bit except the CRC mode bit, so the whole length part is replaced.
// PostambleLength is not masked, and a value that reaches that bit sets it.
void PAN312x_Set_PostambleLength(uint8_t PostambleLength) {
  // The CRC mode bit above the length is kept.
  PAN312xProp_Modify(PROPERTY_ADDR_R120, (uint8_t)~PROPERTY_MSK_R120_REG_VIA_CRC_MODE,
                     PostambleLength);
}
void PAN312x_Set_PostamblePattern(uint32_t PostamblePattern) {
  pkt_b4(PROPERTY_ADDR_R121, PostamblePattern);
}

void PAN312x_PreambleCadIndEnable(void) {
  // The three busy-indication enables share R1CB, and each set or clear touches only its own mask.
  pkt_set(PROPERTY_ADDR_R1CB, PROPERTY_MSK_R1CB_PRE_BUSY_MASK);
}
void PAN312x_PreambleCadIndDisable(void) {
  pkt_clear(PROPERTY_ADDR_R1CB, PROPERTY_MSK_R1CB_PRE_BUSY_MASK);
}
void PAN312x_SyncwordCadIndEnable(void) {
  pkt_set(PROPERTY_ADDR_R1CB, PROPERTY_MSK_R1CB_SW_BUSY_MASK);
}
void PAN312x_SyncwordCadIndDisable(void) {
  pkt_clear(PROPERTY_ADDR_R1CB, PROPERTY_MSK_R1CB_SW_BUSY_MASK);
}
void PAN312x_RssiCadIndEnable(void) {
  pkt_set(PROPERTY_ADDR_R1CB, PROPERTY_MSK_R1CB_RSSI_BUSY_MASK);
}
void PAN312x_RssiCadIndDisable(void) {
  pkt_clear(PROPERTY_ADDR_R1CB, PROPERTY_MSK_R1CB_RSSI_BUSY_MASK);
}
void PAN312x_SetRssiCadIndThreshold(uint8_t threshold) {
  pkt_b1(PROPERTY_ADDR_R1AC, threshold);
}
void PAN312x_SyncwordLastByteIgnoreEnable(uint8_t SyncwordMask) {
  // The mask byte is the only write; no separate enable bit is touched.
  pkt_b1(PROPERTY_ADDR_R1D5, SyncwordMask);
}
void PAN312x_PreambleLastByteIgnoreEnable(uint8_t PreambleMask) {
  pkt_b1(PROPERTY_ADDR_R1D6, PreambleMask);
}
void PAN312x_RxMaxPayloadLimitEnable(void) {
  pkt_set(PROPERTY_ADDR_R31C, PROPERTY_MSK_R31C_REG_MAX_VLD);
}
void PAN312x_RxMaxPayloadLimitDisable(void) {
  pkt_clear(PROPERTY_ADDR_R31C, PROPERTY_MSK_R31C_REG_MAX_VLD);
}
void PAN312x_MaxPayloadLimitDisable(void) {
  // Same effect as PAN312x_RxMaxPayloadLimitDisable.
  PAN312x_RxMaxPayloadLimitDisable();
}

// ---- node id and filter --------------------------------------------------------------------

void PAN312x_Set_Tx_NodeId_Lnegth(uint8_t nodeid_length) {
  // NODE_ID_CONF is written whole: length 3 gives 0x60, and any Rx length or position bits written
  // by PAN312x_Set_Rx_NodeId_Config are zeroed.
  pkt_b1(PROPERTY_ADDR_NODE_ID_CONF,
         (uint8_t)((nodeid_length & PAN312X_NODE_ID_LEN_MSK) << PAN312X_TX_NODE_ID_LEN_SHIFT));
}
void PAN312x_Set_Tx_NodeId_Value(uint32_t nodeid_value) {
  pkt_b4(PROPERTY_ADDR_R11C, nodeid_value);
}
void PAN312x_Set_Rx_NodeId_Config(uint8_t nodeid_length, uint8_t nodeid_position) {
  // Also a whole-byte write of NODE_ID_CONF, which wipes the Tx length bits. Length 3 with
  // position 1 gives (3<<2)+(1<<1) = 0x0E. The parts are added unmasked, so a length of 8 or more
  // reaches bit 5.
  pkt_b1(PROPERTY_ADDR_NODE_ID_CONF, (uint8_t)((nodeid_length << PAN312X_RX_NODE_ID_LEN_SHIFT) +
                                               (nodeid_position << PAN312X_RX_NODE_ID_POS_SHIFT)));
}
void PAN312x_Set_PacketFilter_Ctrl(uint8_t PacketFilterCtrl) {
  pkt_b1(PROPERTY_ADDR_PACKET_FILTER_CTRL, PacketFilterCtrl);
}
void PAN312x_Set_PacketFilter_Mask(uint32_t mask) {
  pkt_b4(PROPERTY_ADDR_PACKET_FILTER_MASK, mask);
}
void PAN312x_Set_PacketFilter_Pat1Value(uint32_t value) {
  pkt_b4(PROPERTY_ADDR_PACKET_FILTER_PAT1, value);
}
void PAN312x_Set_PacketFilter_Pat2Value(uint32_t value) {
  pkt_b4(PROPERTY_ADDR_PACKET_FILTER_PAT2, value);
}
void PAN312x_Set_PacketFilter_Pat3Value(uint32_t value) {
  pkt_b4(PROPERTY_ADDR_PACKET_FILTER_PAT3, value);
}

// ---- command firmware packet settings ---------------------------------------------------------

void PAN312x_Set_TxPacket_Config(PAN312xTxPacketConfig TxPacketConfig) {
  // Each enum value is the whole configuration byte.
  pkt_b1(PROPERTY_ADDR_TXPKT_CONF, TxPacketConfig);
}
void PAN312x_Set_RxPacket_Config(PAN312xRxPacketConfig RxPacketConfig) {
  pkt_b1(PROPERTY_ADDR_RXPKT_CONF, RxPacketConfig);
}
void PAN312x_Set_RxTimeout2EnableCond(PAN312xRxTimeout2EnableCond Cond) {
  pkt_b1(PROPERTY_ADDR_RXPKT_CONF2, Cond);
}

// True for the six condition addresses 0x032D to 0x0332 inclusive; they are consecutive, so one
// range test covers them all.
static bool pan312x_is_exit_cond(uint16_t cond) {
  return cond >= EXIT_STATE_COND_RX_TIMEOUT && cond <= EXIT_STATE_COND_ACK_ERROR;
}

void PAN312x_Set_ExitState(PAN312xExitStateCond cond, PAN312xState state) {
  if (pan312x_is_exit_cond(cond)) {
    // The condition doubles as the property address. Only the low two bits of state are kept:
    // STATE_SLEEP (3) stays 3, STATE_TRxMater (4) becomes 0 and STATE_TRxSlave (5) becomes 1.
    pkt_b1(cond, (uint8_t)(state & PAN312X_EXIT_STATE_MSK));
  }
}
void PAN312x_Set_RxTimeout_ExitState(PAN312xState state) {
  PAN312x_Set_ExitState(EXIT_STATE_COND_RX_TIMEOUT, state);
}
void PAN312x_Set_RxInvalid_ExitState(PAN312xState state) {
  PAN312x_Set_ExitState(EXIT_STATE_COND_RX_INVALID, state);
}
void PAN312x_Set_RxValid_ExitState(PAN312xState state) {
  PAN312x_Set_ExitState(EXIT_STATE_COND_RX_VALID, state);
}
void PAN312x_Set_AckTimeout_ExitState(PAN312xState state) {
  PAN312x_Set_ExitState(EXIT_STATE_COND_ACK_TIMEOUT, state);
}
void PAN312x_Set_TxOk_ExitState(PAN312xState state) {
  PAN312x_Set_ExitState(EXIT_STATE_COND_TX_OK, state);
}
void PAN312x_Set_AckError_ExitState(PAN312xState state) {
  PAN312x_Set_ExitState(EXIT_STATE_COND_ACK_ERROR, state);
}

void PAN312x_Set_RxTimeOut(uint32_t timeout) {
  pkt_b4(PROPERTY_ADDR_RX_TIMEOUT, timeout);
}
void PAN312x_Set_RxTimeOut2(uint32_t timeout) {
  pkt_b4(PROPERTY_ADDR_RX_TIMEOUT2, timeout);
}
void PAN312x_Set_AckTimeOut(uint32_t timeout) {
  pkt_b4(PROPERTY_ADDR_ACK_TIMEOUT, timeout);
}
void PAN312x_SetAckCheckByte(uint8_t value) {
  pkt_b1(PROPERTY_ADDR_ACK_CHECK_BYTE, value);
}
void PAN312x_SetAckTxByte(uint8_t value) {
  pkt_b1(PROPERTY_ADDR_TX_ACK_BYTE, value);
}
void PAN312x_Set_AckTxDelay1(uint8_t value) {
  pkt_b1(PROPERTY_ADDR_ACK_TX_DELAY1, value);
}
void PAN312x_Set_AckTxDelay2(uint8_t value) {
  pkt_b1(PROPERTY_ADDR_ACK_TX_DELAY2, value);
}
void PAN312x_Set_TxPacket_ExtraNumber(uint8_t number) {
  pkt_b1(PROPERTY_ADDR_TX_REPEAT_TIMES, number);
}
void PAN312x_Set_TxPacket_Gap(uint16_t gap) {
  pkt_b2(PROPERTY_ADDR_TX_PACKET_GAP, gap);
}
void PAN312x_Set_BaseDutyCycleTime(uint32_t time) {
  // Written through the three-byte property writer rather than pkt_b4.
  pkt_b3(PROPERTY_ADDR_DUTY_CYCLE_BASE, time);
}

// ---- getters ---------------------------------------------------------------------------------

uint8_t PAN312x_Get_PreambleLength(void) {
  // Each getter returns whatever the transport read gives back, narrowed by a cast; no status
  // reaches the caller.
  return (uint8_t)PAN312x_Get_PropertyB1(PROPERTY_ADDR_R10C);
}
uint32_t PAN312x_Get_NonStandardPreamblePattern(void) {
  // Reads R108 without checking the preamble selection.
  return PAN312x_Get_PropertyB4(PROPERTY_ADDR_R108);
}
uint32_t PAN312x_GetDualSyncWordPattern(void) {
  return PAN312x_Get_PropertyB4(PROPERTY_ADDR_R18D);
}
uint8_t PAN312x_GetRealSyncwordLastByte(void) {
  return (uint8_t)PAN312x_Get_PropertyB1(PROPERTY_ADDR_R1D7);
}
uint8_t PAN312x_GetRealPreambleLastByte(void) {
  return (uint8_t)PAN312x_Get_PropertyB1(PROPERTY_ADDR_R1D8);
}
uint8_t PAN312x_Get_ExitState(PAN312xExitStateCond cond) {
  // Out-of-range conditions return STATE_READY (0), the same value as a stored ready state, so the
  // caller cannot tell the two apart.
  if (!pan312x_is_exit_cond(cond)) {
    return STATE_READY;
  }
  return (uint8_t)PAN312x_Get_PropertyB1(cond);
}
uint8_t PAN312x_GetAckRxByte(void) {
  return (uint8_t)PAN312x_Get_PropertyB1(PROPERTY_ADDR_RX_ACK_BYTE);
}
uint16_t PAN312x_Get_RxLengthInPacket(void) {
  return (uint16_t)PAN312x_Get_PropertyB2(PROPERTY_ADDR_RX_LENGTH_IN_PACKET);
}
uint16_t PAN312x_Get_Rx_Length(void) {
  // Alias for PAN312x_Get_RxLengthInPacket.
  return PAN312x_Get_RxLengthInPacket();
}
uint32_t PAN312x_Get_Rx_NodeId_Value(void) {
  return PAN312x_Get_PropertyB4(PROPERTY_ADDR_RX_NODE_ID);
}

// ---- record operations ------------------------------------------------------------------------

// Enable (then mode) or disable; any other state value leaves it alone.
static void pan312x_manchester(SFunctionalState state, void (*enable)(void),
                               void (*setMode)(uint8_t), uint8_t mode, void (*disable)(void)) {
  // The mode is written only after enabling. Disabling leaves the old mode in place, and a new
  // mode is applied only on the next enable.
  if (state == S_ENABLE) {
    enable();
    setMode(mode);
  } else if (state == S_DISABLE) {
    disable();
  }
}

// pPktInitStruct is dereferenced without a null check, so a valid struct is required.
void PAN312x_PktInit(const PAN312xPacketInit* pPktInitStruct) {
  const PAN312xPacketInit* p = pPktInitStruct;
  // Preamble length, then selection, then the optional non-standard pattern. The pattern setter
  // reads the selection back from R107, so swapping those two calls would silently skip the
  // pattern.
  PAN312x_Set_PreambleLength(p->PreambleLength);
  PAN312x_Set_PreamblePattern(p->PreambleSeclect);
  if (p->PreambleSeclect == PREAMBLE_NON_STANDARD) {
    PAN312x_Set_NonStandardPreamblePattern(p->NonStandardPreamblePattern);
  }
  // Node id and filter fields are applied by PAN312x_TxNodeIdInit and PAN312x_RxNodeIdInit, not
  // here.
  PAN312x_Set_SyncWordPattern(p->SyncwordPattern, p->SyncwordLength);
  pan312x_manchester(p->PreambleManchester, PAN312x_PreambleManchesterEnable,
                     PAN312x_Set_PreambleManchesterMode, p->PreambleManchesterMode,
                     PAN312x_PreambleManchesterDisable);
  pan312x_manchester(p->SyncwordManchester, PAN312x_SyncwordManchesterEnable,
                     PAN312x_Set_SyncwordManchesterMode, p->SyncwordManchesterMode,
                     PAN312x_SyncwordManchesterDisable);
  pan312x_manchester(p->PayloadManchester, PAN312x_PayloadManchesterEnable,
                     PAN312x_Set_PayloadManchesterMode, p->PayloadManchesterMode,
                     PAN312x_PayloadManchesterDisable);
  // An FEC value of 3 or more leaves R106 unchanged, and whitening patterns above 9 enable
  // whitening without loading a preset.
  PAN312x_Set_FecHamingEncoding(p->FecEncoding);
  PAN312x_Set_Payload_Whitening_Pattern(p->WhiteningPattern);
}

void PAN312x_CrcInit(const PAN312xCrcInit* pCrcInitStruct) {
  const PAN312xCrcInit* p = pCrcInitStruct;
  // CRC insertion is turned on first and unconditionally, before any field is checked.
  PAN312x_CrcInsertSelect(S_ENABLE);
  // Modes above CRC_MODE_32_BIT (3) keep the previous mode, but seed, polynomial and the rest are
  // still written.
  if (p->CrcMode <= CRC_MODE_32_BIT) {
    PAN312x_Set_CrcMode(p->CrcMode);
  }
  // Seed and polynomial are written as full 32-bit values whatever the mode.
  PAN312x_Set_CrcSeed(p->CrcSeed);
  PAN312x_Set_CrcPolynomial(p->CrcPolynomial);
  // Bit order and byte swap go through pkt_flag3, so values other than 0 and 1 leave those bits
  // alone; CrcBitInv clears inversion for anything but S_ENABLE.
  PAN312x_Set_CrcBitOrder(p->CrcBitOrder);
  PAN312x_Set_CrcByteSwap(p->CrcByteSwap);
  PAN312x_Set_CrcInvert(p->CrcBitInv);
}

void PAN312x_TxNodeIdInit(const PAN312xPacketInit* pPktInitStruct) {
  // Nothing is written unless NodeIdState is S_ENABLE; the setter limits the Tx length to three
  // bits.
  if (pPktInitStruct->NodeIdState == S_ENABLE) {
    PAN312x_Set_Tx_NodeId_Lnegth(pPktInitStruct->TxNodeIdLength);
    PAN312x_Set_Tx_NodeId_Value(pPktInitStruct->TxNodeIdValue);
  }
}

void PAN312x_RxNodeIdInit(const PAN312xPacketInit* pPktInitStruct) {
  const PAN312xPacketInit* p = pPktInitStruct;
  // A disabled node id returns before any write, so the previous filter setup stays as written.
  if (p->NodeIdState != S_ENABLE) {
    return;
  }
  PAN312x_Set_Rx_NodeId_Config(p->RxNodeIdLength, p->RxNodeIdPos);
  // Control and mask are always written, and each pattern value only when its enable bit is in
  // PacketFilterCtrl. For example, 0x30 writes Pat1 and Pat2 and leaves Pat3's property alone.
  PAN312x_Set_PacketFilter_Ctrl(p->PacketFilterCtrl);
  PAN312x_Set_PacketFilter_Mask(p->PacketFilterMask);
  if (p->PacketFilterCtrl & PACKET_FILTER_CTRL_PATTERN1_ENABLE) {
    PAN312x_Set_PacketFilter_Pat1Value(p->PacketFilterPat1Value);
  }
  if (p->PacketFilterCtrl & PACKET_FILTER_CTRL_PATTERN2_ENABLE) {
    PAN312x_Set_PacketFilter_Pat2Value(p->PacketFilterPat2Value);
  }
  if (p->PacketFilterCtrl & PACKET_FILTER_CTRL_PATTERN3_ENABLE) {
    PAN312x_Set_PacketFilter_Pat3Value(p->PacketFilterPat3Value);
  }
}

void PAN312x_SetSyncwordTimeout(const PAN312xPacketInit* pPacketInitStruct) {
  // Only the enable is written. The count (preamble + sync word + 8 bytes)
  // has no known home: writing it over R1A4 would wipe the enable and the
  // other R1A4 controls, so it is left out.
  (void)pPacketInitStruct;
  pkt_set(PROPERTY_ADDR_R1A4, PROPERTY_MSK_R1A4_REG_TIMEOUT_EN);
}
