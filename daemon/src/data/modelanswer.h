#ifndef MODELANSWER_H
#define MODELANSWER_H

// The layout of the register's model answer (command 0x131), little-endian: model number,
// service model number, then the serial, model name and version text fields.
namespace modelanswer {

constexpr int OFS_MODEL = 0;
constexpr int OFS_SRV_MODEL = 2;
constexpr int OFS_SERIAL = 6;
constexpr int LEN_SERIAL = 20;
constexpr int OFS_MODEL_NAME = 26;
constexpr int LEN_MODEL_NAME = 32;
constexpr int OFS_VERSION = 58;
constexpr int LEN_VERSION = 8;

} // namespace modelanswer

#endif // MODELANSWER_H
