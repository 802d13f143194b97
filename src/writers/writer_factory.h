// Creation functions of the concrete writers.
#ifndef VINTREL_WRITERS_WRITER_FACTORY_H
#define VINTREL_WRITERS_WRITER_FACTORY_H

#include <cstdint>

#include "writer_base.h"

CWriterBase* CreateMp4Writer();
CWriterBase* CreateFlvWriter(uint32_t type);  // 6 and 9
CWriterBase* CreateFmp4Writer(uint32_t type);  // 10 and 11
CWriterBase* CreateAsfWriter(uint32_t type);  // 7 and 8

#endif
