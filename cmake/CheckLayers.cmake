# Fails the build when a folder above the sound layer includes a device
# room of platform/ (wave, loopback, alsa) or an ALSA header: instruments
# reach devices only through the sound layer. Run by the kalvox_layers
# target with -DSOURCE_DIR=...
set(upper_folders diagram analyser generator sweep scope calibration app cli)
set(offences "")
foreach(folder IN LISTS upper_folders)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](platform/(wave|loopback|alsa)/|alsa/)")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
      string(STRIP "${line}" line)
      list(APPEND offences "  ${name}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "Only the sound layer and platform/ may include the device rooms:\n${text}")
endif()
