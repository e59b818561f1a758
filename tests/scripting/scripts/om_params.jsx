// @param count | Count | integer | 3 | 1..10
// @param label | Label | string | none
// @param flag | Flag | boolean | false
[NORV_PARAMS.count, NORV_PARAMS.label, NORV_PARAMS.flag, NORV_PARAMS.extra].join(',');
