#pragma once
#include <QtCore>
#include <QtSql>
#ifdef __cplusplus
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#endif
