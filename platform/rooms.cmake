# The rooms of platform/, lowest first, and the rooms each may use. The
# libraries link from this table and cmake/room_includes.cmake checks every
# include against it.
set(vorn_platform_rooms text pool archives process pc dos hostfs images terminal printer record
    pipeline manifest catalogue machine host)
set(vorn_room_uses_text "")
set(vorn_room_uses_pool text)
set(vorn_room_uses_archives text)
set(vorn_room_uses_process text)
set(vorn_room_uses_pc text process)
set(vorn_room_uses_dos pc text)
set(vorn_room_uses_hostfs dos pool process text)
set(vorn_room_uses_images dos archives pool process text)
set(vorn_room_uses_terminal pc process text)
set(vorn_room_uses_printer pc process text)
set(vorn_room_uses_record dos archives text)
set(vorn_room_uses_pipeline record dos)
set(vorn_room_uses_manifest pipeline record dos process text)
set(vorn_room_uses_catalogue pipeline record dos process text)
set(vorn_room_uses_machine pc dos hostfs images pool printer record pipeline manifest catalogue
    text)
set(vorn_room_uses_host machine pc dos hostfs images pool terminal printer record pipeline
    manifest catalogue process text)
