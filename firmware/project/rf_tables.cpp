/*
 * Defines the tables that rf_tables.h declares, each sized by its RF_*_COUNT. The static_asserts
 * tie those sizes to the index limits in user_params, so a count changed in one header and not the
 * other stops the build.
 */
#include "rf_tables.h"

#include "user_params.h"

const uint32_t rfBaseFreqList[RF_DEVICE_TYPE_COUNT] = {
    310000000u, 433000000u, 490000000u, 850000000u, 910000000u,
};

const uint32_t rfBaudrateList[RF_BAUDRATE_COUNT] = {2400u,   10000u,  50000u,
                                                    100000u, 200000u, 500000u};

const int8_t rfTxPowerList[RF_TX_POWER_COUNT] = {
    20, 19, 18, 17, 16, 15, 14, 13, 12, 11,  10,  9,   8,   7,   6,   5,   4,   3,   2,   1,   0,
    -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17, -18, -19, -20,
};

const char deviceNameList[RF_DEVICE_TYPE_COUNT][RF_NAME_SIZE] = {
    "QX7105S315N0S1", "QX7105S433N0S1", "QX7105S490N0S1", "QX7105S868N0S1", "QX7105S915N0S1",
};

const char rf_rgm_name[RF_RGM_COUNT][RF_NAME_SIZE] = {"LDO", "DCDC"};

// The stored record is validated against these sizes when it is loaded.
static_assert(RF_DEVICE_TYPE_COUNT == USER_PARAMS_CHIP_TYPE_COUNT, "device types");
// Power indices run from 0 up to USER_PARAMS_TX_POWER_MAX inclusive, hence the +1: 41 entries for
// a top index of 40.
static_assert(RF_TX_POWER_COUNT == USER_PARAMS_TX_POWER_MAX + 1, "power indices");
static_assert(RF_BAUDRATE_COUNT == USER_PARAMS_BAUDRATE_COUNT, "rate indices");
static_assert(RF_RGM_COUNT == USER_PARAMS_RGM_COUNT, "regulator modes");
