// The packet engine: a transmitted payload framed onto the air, a received one
// into the RX FIFO with its length and status.
#include <algorithm>
#include <cstdio>

#include "sim/pan312x/pan312x_model.h"

namespace rfkit::sim {

using namespace pan312x;

void Pan312xModel::transmitPayload(std::vector<std::uint8_t> payload, const RadioTerms& t) {
  if (t.txFormat.type == PacketType::Variable && t.txFormat.lengthBytes == 1 &&
      payload.size() > 0xFF) {
    violation("packet of %zu bytes does not fit a one-byte length field", payload.size());
  }
  // A setting of another band or module variant still transmits (at a
  // power nobody calibrated); one found in no table at all is garbage.
  if (!t.powerEstimateDbm) violation("transmit with a PA setting found in no power table");
  setState(State::Tx);
  Nanos end;
  if (air_) {
    txFrame_ = air_->transmit({boardId_, now_, signalOf(t), t.txFormat, payload});
    end = txFrame_->end;
  } else {
    end = now_ + airTime(t.txFormat, buildBody(t.txFormat, payload).size(), t.bitRate);
  }
  txEndAt_ = end;
  lastTx_ = TxRecord{now_, end, std::move(payload), t, txFrame_};
  ++stats_.txFrames;
}

void Pan312xModel::deliverPayload(std::vector<std::uint8_t> payload, std::size_t declared,
                                  double rssiDbm, bool crcOk) {
  ++stats_.rxFrames;
  const std::size_t room = kFifoSize - std::min(kFifoSize, rxFifo_.size());
  if (payload.size() > room) ++stats_.rxOverflows;
  rxFifo_.insert(rxFifo_.end(), payload.begin(),
                 payload.begin() + static_cast<std::ptrdiff_t>(std::min(room, payload.size())));
  const auto len = static_cast<std::uint32_t>(std::min<std::size_t>(declared, 0xFFFF));
  setFwLe(kPropRxLenInPacket, len, 2);
  setFwLe(kPropRxLenInFifo, len, 2);
  setRssi(rssiDbm);
  if (crcOk) {
    raise(kStRxDone);
  } else {
    ++stats_.crcErrors;
    raise(kStCrcError | (crcErrorAlsoRxDone_ ? kStRxDone : 0));
  }
  if (state_ == State::Rx || state_ == State::DutyCycle) {
    applyExitState(crcOk ? kPropExitRxValid : kPropExitRxInvalid);
  }
}

bool Pan312xModel::injectReceived(const std::vector<std::uint8_t>& payload, double rssiDbm,
                                  bool crcOk) {
  if (!listenConfig()) return false;
  deliverPayload(payload, payload.size(), rssiDbm, crcOk);
  return true;
}

}  // namespace rfkit::sim
