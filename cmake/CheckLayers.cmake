# Fails the build when a folder above the sound layer includes a device
# room of platform/ (wave, loopback, alsa) or an ALSA header: instruments
# reach devices only through the sound layer; and when a folder other than
# app/ includes app/. Run by the kalvox_layers target with -DSOURCE_DIR=...

# offences: "  file: line" for every include of the folders' sources that
# matches pattern (the part after the opening quote or bracket).
function(find_includes pattern)
  set(found "")
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(file IN LISTS files)
      file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]${pattern}")
      foreach(line IN LISTS lines)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
        string(STRIP "${line}" line)
        list(APPEND found "  ${name}: ${line}")
      endforeach()
    endforeach()
  endforeach()
  set(offences "${found}" PARENT_SCOPE)
endfunction()

set(upper_folders diagram analyser generator sweep scope calibration settings app cli)
find_includes("(platform/(wave|loopback|alsa)/|alsa/)" ${upper_folders})
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "Only the sound layer and platform/ may include the device rooms:\n${text}")
endif()

# The program's room is the top: no other folder (kalvox-cli beside it
# neither) includes app/.
find_includes("app/" dsp platform correction sound generator diagram analyser sweep scope calibration settings cli)
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "Only app/ includes app/:\n${text}")
endif()
