// SPDX-License-Identifier: GPL-3.0-or-later
// infoReply: the IF reply's fields in their order.
#include "kenwood/info_reply.h"

#include "kenwood/commands.h"

namespace dorvane::kenwood {

std::string infoReply(const InfoFields& fields) {
  const int channel = fields.memoryChannel;
  std::string reply = "IF";
  reply += frequencyDigits(fields.frequency);
  reply += "     ";  // step
  reply += "+0000";  // RIT/XIT offset
  reply += '0';      // RIT off
  reply += '0';      // XIT off
  reply += static_cast<char>('0' + channel / 100 % 10);
  reply += static_cast<char>('0' + channel / 10 % 10);
  reply += static_cast<char>('0' + channel % 10);
  reply += fields.transmitting ? '1' : '0';
  reply += fields.mode;
  reply += fields.function;
  reply += '0';  // no scan
  reply += fields.split ? '1' : '0';
  reply += '0';   // tone off
  reply += "00";  // tone number
  reply += '0';   // simplex shift
  reply += ';';
  return reply;
}

}  // namespace dorvane::kenwood
