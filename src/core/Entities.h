#pragma once

// Every entity class of the catalog, for code that uses many of them.

#include "core/Audio.h"
#include "core/Cast.h"
#include "core/Certification.h"
#include "core/Company.h"
#include "core/Country.h"
#include "core/Crew.h"
#include "core/File.h"
#include "core/Genre.h"
#include "core/Image.h"
#include "core/Job.h"
#include "core/Language.h"
#include "core/List.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/Season.h"
#include "core/Show.h"
#include "core/Tombstone.h"
