/*
 * Applies a PAN312xRadioInit record in a fixed order and ignores the result of
 * PAN312x_Enter_Ready. Rates above PAN312X_RATE_A_MAX_BPS must match a rate-B value exactly. Lower
 * rates become a rate-A code by integer division by PAN312X_RATE_A_UNIT_BPS.
 */
#include "pan312x_radio.h"

#include "pan312x_frequency.h"
#include "pan312x_states.h"

void PAN312x_RadioInit(const PAN312xRadioInit* pRadioInitStruct) {
  const PAN312xRadioInit* p = pRadioInitStruct;
  (void)PAN312x_Enter_Ready();
  PAN312x_Set_ModulationType(p->ModulationSelect);
  PAN312x_Set_Frequency(p->FrequencyBase, p->FrequencyStep, p->FrequencyChannelNumber);
  PAN312x_Set_Tx_Deviation(p->TxDeviation);
  if (p->DataRate > PAN312X_RATE_A_MAX_BPS) {
    PAN312x_Set_Symbol_RateB(p->DataRate, p->TxDeviation);
  } else {
    PAN312x_Set_Symbol_RateA((uint16_t)(p->DataRate / PAN312X_RATE_A_UNIT_BPS));
  }
  PAN312x_Set_Rx_Deviation(p->RxDeviation);
  PAN312x_Set_Power(p->FrequencyBase, p->FrequencyStep, p->FrequencyChannelNumber, p->PowerSelect,
                    p->Power);
}
