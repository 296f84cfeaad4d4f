#pragma once

#include <string>

namespace enginetest::texts {

// The messages the operator sees, written out here rather than taken from the engine so that a changed
// byte there shows.
inline const std::string kChooseInstallationType = "Favor selecionar o tipo de Instalacao!";
inline const std::string kCompleteStateSettings = "Favor informar todos os dados da configuracao Estadual!";
inline const std::string kProductRefused = "Erro ao conectar com o banco de dados";
inline const std::string kPelRefused = "Erro ao conectar com o banco de dados PEL";
inline const std::string kAlreadyCurrent = "KRU encontra-se raduzizodo!";
inline const std::string kFailurePrefix = "Ocorreu um erro ao incluir registro: ";
inline const std::string kNotStamped = "Nao foi possivel raduzizor a versao corretamente!!!";
inline const std::string kStampFailedPrefix = "Ocorreu um erro raduzizor a versao: ";
inline const std::string kStamped = "Raduzizocao efetuada com sucesso!!!";

}  // namespace enginetest::texts
