#ifndef OFDRECORD_H
#define OFDRECORD_H

#include "data/ofdsettings.h"
#include "wrappers/ofdsettingswrapper.h"

// The record an OFD settings wrapper (or a record) shows through its getters: texts trimmed,
// time-outs as they read. Header-only, included as "support/ofdrecord.h".
namespace ledgerlytest {

template<typename Source>
OfdSettings recordOf(const Source &wrapper)
{
    OfdSettings read;
    read.setInn(wrapper.inn());
    read.setAddress(wrapper.address());
    read.setPort(wrapper.port());
    read.setQueryInterval(wrapper.queryInterval());
    read.setUrl(wrapper.url());
    read.setName(wrapper.name());
    read.setShortName(wrapper.shortName());
    read.setLabelsAddress(wrapper.labelsAddress());
    read.setLabelsPort(wrapper.labelsPort());
    read.setKeysAddress(wrapper.keysAddress());
    read.setKeysPort(wrapper.keysPort());
    read.setTestTimeout(wrapper.testTimeout());
    read.setKeysTimeout(wrapper.keysTimeout());
    return read;
}

} // namespace ledgerlytest

#endif // OFDRECORD_H
