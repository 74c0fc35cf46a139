#!/usr/bin/env bash
# The layers of src/ from the bottom up: a folder may include its own
# headers and those of the folders below it, never those above.  src/exact,
# the side value in exact integers, needs none of the others.  Extended
# arithmetic lives in src/float alone: no long double and no x87 instruction
# anywhere else.
#
#   check_layers.sh SRC_DIR
set -u
src=${1:?usage: check_layers.sh SRC_DIR}
layers=(exact float textio errors run)
status=0

for ((i = 0; i < ${#layers[@]}; i++)); do
  folder=${layers[$i]}
  for ((j = i + 1; j < ${#layers[@]}; j++)); do
    above=${layers[$j]}
    if hits=$(grep -n "#include \"$above/" "$src/$folder"/* 2>/dev/null); then
      echo "src/$folder includes the higher layer src/$above:"
      echo "$hits"
      status=1
    fi
  done
done

# Every folder of src/ is one of the layers.
for dir in "$src"/*/; do
  name=$(basename "$dir")
  case " ${layers[*]} " in
    *" $name "*) ;;
    *) echo "src/$name is not one of the layers (${layers[*]})"; status=1 ;;
  esac
done

if hits=$(grep -rnE 'long double|\bf(ld|st|add|sub|mul|div|ild|ist|nstsw|nclex|ninit|ldcw|nstcw)[a-z]*\b.*%' \
            --include='*.h' --include='*.cpp' "$src" | grep -v "^$src/float/"); then
  echo "extended arithmetic outside src/float:"
  echo "$hits"
  status=1
fi

[ $status -eq 0 ] && echo "layers: every include points down; extended arithmetic only in src/float"
exit $status
