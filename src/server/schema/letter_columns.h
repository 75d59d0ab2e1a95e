#pragma once

namespace server
{

// The columns of a letter header and of a letter row besides their keys (id, and hid of a
// row), as the letter tables, their archive and the deleted-letter store declare them and as
// they are copied between them.
inline constexpr const char* kSignHeadColumnDefs =
    "personnel_id BIGINT, year_id INTEGER, region_id INTEGER, state_id INTEGER, "
    "letterno VARCHAR(50), letterdate TIMESTAMP, hours INTEGER, mainorg_id BIGINT, "
    "maintrain_field_id INTEGER, maintrain_type_id INTEGER, maintrain_group_id INTEGER, "
    "post_id INTEGER, post_date TIMESTAMP, status_id INTEGER, isconfirmed INTEGER DEFAULT 0, "
    "lastchangedate TIMESTAMP, lastuser INTEGER";

inline constexpr const char* kSignDetailColumnDefs =
    "org_id BIGINT, post_id INTEGER, train_field_id INTEGER, train_group_id INTEGER, "
    "train_type_id INTEGER, hours INTEGER, start_date TIMESTAMP, end_date TIMESTAMP, "
    "status_in_hokm INTEGER, status_in_personeli INTEGER, status_in_tovra INTEGER, "
    "taraz_group INTEGER, grp INTEGER DEFAULT 0, usenorms INTEGER DEFAULT 0, state_id INTEGER, "
    "region_id INTEGER, status_id INTEGER, isconfirmed INTEGER DEFAULT 0, "
    "licensecode VARCHAR(50), lastchangedate TIMESTAMP, lastuser INTEGER";

inline constexpr const char* kSignHeadColumns =
    "personnel_id, year_id, region_id, state_id, letterno, letterdate, hours, mainorg_id, "
    "maintrain_field_id, maintrain_type_id, maintrain_group_id, post_id, post_date, status_id, "
    "isconfirmed, lastchangedate, lastuser";

inline constexpr const char* kSignDetailColumns =
    "org_id, post_id, train_field_id, train_group_id, train_type_id, hours, start_date, "
    "end_date, status_in_hokm, status_in_personeli, status_in_tovra, taraz_group, grp, "
    "usenorms, state_id, region_id, status_id, isconfirmed, licensecode, lastchangedate, "
    "lastuser";

} // namespace server
